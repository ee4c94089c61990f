#pragma once
// Writes package text the way the seller tool reads it: passed once through
// the save encoding (characters it cannot hold become its substitute "?"),
// then UTF-16LE with a byte-order mark and CR LF after every line. The file is
// written under a temporary name and renamed at the end, so a failed write
// never leaves a half-written package (nor destroys the file it replaces).
#include "export/PackageOptions.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

namespace Export {

// The text after the save-encoding pass.
QString passThroughEncoding(const QString &text, SaveEncoding encoding);

class PassTable;

// The file bytes of lines as if joined by LF, made one line at a time: the
// encoding pass, every break as CR LF, UTF-16LE.
class PackageEncoder
{
public:
    explicit PackageEncoder(SaveEncoding encoding);
    // The byte-order mark.
    void begin(QByteArray &out);
    void addLine(QStringView line, QByteArray &out);
    // The CR LF that closes the last line, unless it ended with a break.
    void end(QByteArray &out);

private:
    SaveEncoding m_encoding;
    const PassTable *m_table; // nullptr: Unicode, or a code page without a table
    bool m_first = true;
    bool m_pendingCr = false; // a CR was written; an LF right after it belongs to it
    bool m_atLineStart = true;
};

// The file bytes: BOM, lines (split at CR LF, CR or LF) each closed by CR LF.
QByteArray packageBytes(const QString &text, SaveEncoding encoding);
// The same for the text the pieces make when joined by LF.
QByteArray packageBytes(const QStringList &pieces, SaveEncoding encoding);

// Writes a package as its lines come, so that the whole text is never held:
// the bytes of packageBytes(lines) go to a temporary file beside `path`,
// which replaces a file there only at commit(). Anything short of a commit
// (a failed write, discard(), the writer's end) leaves the old file as it was.
class PackageWriter
{
public:
    PackageWriter(const QString &path, SaveEncoding encoding);
    ~PackageWriter();
    PackageWriter(const PackageWriter &) = delete;
    PackageWriter &operator=(const PackageWriter &) = delete;

    bool open();
    bool addLine(QStringView line);
    bool commit();
    void discard();
    // After a false return: the message for the user.
    QString errorText() const { return m_error; }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    bool writeBuffer();
    bool failed();

    QSaveFile m_file;
    PackageEncoder m_encoder;
    QByteArray m_buffer;
    QString m_error;
};

// Writes packageBytes(pieces) to `path`, replacing a file there. On failure
// returns false with a message for the user in `error`; the old file stays as it was.
bool writePackageFile(const QString &path, const QStringList &pieces, SaveEncoding encoding, QString *error);

} // namespace Export
