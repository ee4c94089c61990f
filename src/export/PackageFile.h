#pragma once
// Writes package text the way the seller tool reads it: passed once through
// the save encoding (characters it cannot hold become its substitute "?"),
// then UTF-16LE with a byte-order mark and CR LF after every line. The file is
// written under a temporary name and renamed at the end, so a failed write
// never leaves a half-written package (nor destroys the file it replaces).
#include "export/PackageOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Export {

// The text after the save-encoding pass.
QString passThroughEncoding(const QString &text, SaveEncoding encoding);

// The file bytes: BOM, lines (split at CR LF, CR or LF) each closed by CR LF.
QByteArray packageBytes(const QString &text, SaveEncoding encoding);
// The same for the text the pieces make when joined by LF.
QByteArray packageBytes(const QStringList &pieces, SaveEncoding encoding);

// Writes packageBytes(pieces) to `path`, replacing a file there. On failure
// returns false with a message for the user in `error`; the old file stays as it was.
bool writePackageFile(const QString &path, const QStringList &pieces, SaveEncoding encoding, QString *error);

} // namespace Export
