#pragma once
// The folders whose pictures the program shows from the local disk (the
// description preview): the data folder and every folder picture moving has
// saved into. A description is someone else's text: a FILE:/// link anywhere
// else is never read.
#include <QString>
#include <QStringList>

namespace Pictures {

QStringList localPictureRoots();
// Remembers a save folder of picture moving (qzConfig.ini [MovePic]
// LocalFolders); the data folder and folders inside a known one are not kept.
void rememberPictureFolder(const QString &folder);
// True when `path` is an existing file inside one of `roots`, links resolved.
bool isLocalPictureAllowed(const QString &path, const QStringList &roots);

} // namespace Pictures
