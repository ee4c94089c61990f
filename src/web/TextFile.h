#pragma once
// Whole small text files (switch and setting files, logs) in UTF-8.
#include <QString>

namespace Web {

// The file's text; empty when it is missing or cannot be read.
QString ReadTextFile(const QString &path);

// Replaces the file with the text, creating its folder first; false when it
// cannot be written.
bool WriteTextFile(const QString &path, const QString &text);

} // namespace Web
