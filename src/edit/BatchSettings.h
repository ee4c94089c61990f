#pragma once
// The field operations of the batch settings dialog as pure functions of one
// item row: merchant code, category id, main-picture lists and the delete
// filters.
#include <QString>
#include <QStringList>
#include <optional>

namespace Edit {

struct MerchantCodeOptions {
    QString code;
    bool onlyEmpty = false;        // "只设置商家编码为空的宝贝"
    bool fromHuohao = false;       // "设为货号与原宝贝ID"
    bool codePlusItemId = false;   // "上方内容加原宝贝ID"
};
// The new merchant code, or nothing when the item is skipped.
std::optional<QString> merchantCode(const MerchantCodeOptions &o, const QString &current,
                                    const QString &propertiesStr, const QString &itemId);
// The value of "货号=" in the item properties, up to ";" or the end.
QString huohaoOf(const QString &propertiesStr);

// A category id as typed: its trimmed text must be a whole number.
std::optional<qint64> categoryIdFromText(const QString &text);

// PicList entries, ";"-separated. A main picture's text between its first ":"
// and its "|" is at most 6 characters long (names without ":" are main ones).
QStringList pictureEntries(const QString &picList);
bool isMainPicture(const QString &entry);
// The file name of an entry (before its first ":").
QString pictureName(const QString &entry);

// The first `n` entries and every later property picture; nothing when the
// list holds one entry or no more than `n`, or when `n` is below 1.
std::optional<QString> keepFirstPictures(const QString &picList, int n);
// Why "keep the first N pictures" cannot run with this N (0 or negative would
// empty the main pictures), or nothing.
std::optional<QString> keepCountProblem(int n);

struct DroppedPictures {
    QString picList;
    QString firstName;   // the first kept entry's file name (empty when none)
};
// Drops the main pictures among the first `n` entries. `importedPackage`: the
// kept main pictures are renumbered in the imported package's form.
std::optional<DroppedPictures> deleteFirstPictures(const QString &picList, int n, bool importedPackage);

// The delete filters of the page 宝贝过滤.
enum class ItemFilter { TitleHas, NoMainPicture, NoDescPicture, SellerHas, PropertyHas, TitleLacks };
struct FilterRow {
    QString title, picList, description, seller, propertiesStr, sellPropertiesName;
};
struct FilterMatch {
    QString log;      // after n + "、" + title
    QString record;   // after title
};
// Whether the item is to be deleted, with its log and record texts. Keyword
// lines that are empty are ignored; the first matching keyword decides.
std::optional<FilterMatch> filterMatch(ItemFilter filter, const FilterRow &row, const QStringList &keywords,
                                       bool ignoreCase);

} // namespace Edit
