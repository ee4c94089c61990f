#pragma once
// The one way an id taken from a page (item id, SKU pid:vid, picture file name)
// becomes part of a file name. Pages are outside input: a crafted id such as
// "../../x" or "C:\x" must never move a file out of the shop's folder.
#include <QString>
#include <QStringList>

namespace Taobao {

// One path component made from page text: separators, drive colons, control
// and reserved characters become '_', leading dots become '_', and the result
// is at most 120 characters; blank input gives "_".
QString safeFileName(const QString &pageText);

// folder + the sanitised components joined with '/'. The result is always
// inside `folder` (checked after normalising); `folder` itself is trusted.
// Example: safeJoin(shop.DataPath, {itemId + "_1.jpg"}),
//          safeJoin(shop.DataPath, {itemId, itemId + ".jpg"}) for ItemPicSep.
QString safeJoin(const QString &folder, const QStringList &components);

// True when `path` (normalised) lies strictly inside `folder`.
bool isInside(const QString &folder, const QString &path);

} // namespace Taobao
