#pragma once
// The program folder (`AppPath`) and file names relative to it.
#include <QString>

namespace App {

// Sets the program folder; normally the executable's folder. Tests and
// `karvelo-cli --program-dir` point it elsewhere.
void setAppPath(const QString &dir);

// The program folder with a trailing separator.
QString AppPath();

// Joins a relative name to the program folder. Backslashes (the stored and
// documented form, e.g. "data\<ShopID>\") become the platform separator here,
// and only here.
QString appFile(const QString &relative);

// Converts a stored path with backslashes to the platform form.
QString nativeSeparators(const QString &path);

// A file users drop into the program folder (switch files, word lists,
// login.txt, encode.txt), found regardless of letter case. Returns the real
// path of the match, or appFile(relative) when there is none.
QString findAppFile(const QString &relative);

// True when a switch file of that name exists in the program folder (any case).
bool hasSwitchFile(const QString &name);

// Creates a folder under the program folder when first needed; returns its path
// with a trailing separator.
QString ensureAppDir(const QString &relative);

} // namespace App
