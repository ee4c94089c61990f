#pragma once
// The one way an id taken from a page (item id, SKU pid:vid, picture file name)
// becomes part of a file name. Pages are outside input: a crafted id such as
// "../../x" or "C:\x" must never move a file out of the shop's folder.
#include <QString>
#include <QStringList>

namespace App {

// One path component made from page text: separators, drive colons, control
// and reserved characters become '_', leading dots become '_'; blank input
// gives "_". A result longer than `maxBytes` (UTF-8) becomes a stable short
// form: its head and a digest of the whole text, so two long texts never
// share a name.
inline constexpr int kMaxNameBytes = 200;   // file systems allow 255; room for a temporary prefix
inline constexpr int kMaxIdBytes = 160;     // an id that still takes "_12.jpg" and the like
QString safeFileName(const QString &pageText, int maxBytes = kMaxNameBytes);

// folder + the sanitised components joined with '/'. The result is always
// inside `folder` (checked after normalising); `folder` itself is trusted.
// Example: safeJoin(shop.DataPath, {itemId + "_1.jpg"}),
//          safeJoin(shop.DataPath, {itemId, itemId + ".jpg"}) for ItemPicSep.
QString safeJoin(const QString &folder, const QStringList &components);

// True when `path` (normalised) lies strictly inside `folder`.
bool isInside(const QString &folder, const QString &path);

} // namespace App
