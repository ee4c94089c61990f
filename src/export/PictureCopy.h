#pragma once
// Copies one stored picture into the package's picture folder, replacing a
// file of that name.
#include <QString>

namespace Export {

// False when the source cannot be read or the target not written; a partly
// written target is removed.
bool copyPictureFile(const QString &source, const QString &target);

} // namespace Export
