#pragma once
// Copies a picture the user picked (anywhere) into a shop's picture folder,
// under a sanitised name that does not overwrite a file already there.
#include <QString>

namespace Edit {

// The folder is the one of the item's first picture (`localPic`, relative to
// the program folder) when that lies inside the shop's folder "data\<ShopID>\",
// else the shop's folder itself. Returns the copy's path relative to the
// program folder, with backslashes as rows store it; empty (and `error`) on failure.
QString copyIntoShopFolder(const QString &source, const QString &shopId, const QString &localPic, QString *error);

} // namespace Edit
