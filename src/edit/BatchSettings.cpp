/*
 * Computes the edits of the batch settings dialog from the texts of one item row, as free
 * functions with no shared state. merchantCode reads the properties text through huohaoOf. The two
 * picture-list operations split the list with pictureEntries and sort each entry with
 * isMainPicture and pictureName. filterMatch tests one delete filter against a row and a keyword
 * list. Where a function may leave the item alone it returns an empty optional, so the caller
 * writes nothing back.
 */
#include "edit/BatchSettings.h"

#include "web/TextUtils.h"

namespace Edit {

QString huohaoOf(const QString &propertiesStr)
{
    const QString marker = QStringLiteral("货号=");
    const qsizetype p = propertiesStr.indexOf(marker);
    if (p < 0)
        return {};
    // The value starts right after the marker and runs to the next ';'. For "颜色=红;货号=A12;尺码=L"
    // that gives "A12"; with no ';' after the marker, the rest of the text is taken.
    const qsizetype from = p + marker.size();
    const qsizetype end = propertiesStr.indexOf(u';', from);
    return end < 0 ? propertiesStr.mid(from) : propertiesStr.mid(from, end - from);
}

std::optional<QString> merchantCode(const MerchantCodeOptions &o, const QString &current, const QString &propertiesStr,
                                    const QString &itemId)
{
    // The onlyEmpty test comes first, so an item that already has a code is skipped whatever else
    // is chosen. After it, fromHuohao wins over codePlusItemId.
    if (o.onlyEmpty && !Web::IsBlank(current))
        return std::nullopt;
    // The 货号 and the item id are joined with one blank, so an item without a 货号 still gets its id.
    if (o.fromHuohao)
        return Web::Trim(huohaoOf(propertiesStr) + u' ' + itemId);
    if (o.codePlusItemId)
        return Web::Trim(o.code) + itemId;
    return Web::Trim(o.code);
}

std::optional<qint64> categoryIdFromText(const QString &text)
{
    const QString t = Web::Trim(text);
    bool ok = false;
    const qint64 id = t.toLongLong(&ok);
    // The round trip through QString::number keeps only the plain decimal spelling. Text such as
    // "007", which toLongLong reads as 7, is refused because 7 prints back differently.
    if (!ok || QString::number(id) != t)
        return std::nullopt;
    return id;
}

QStringList pictureEntries(const QString &picList)
{
    return picList.split(u';', Qt::SkipEmptyParts);
}

bool isMainPicture(const QString &entry)
{
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 0)
        return true;
    const qsizetype bar = entry.indexOf(u'|', colon);
    // The length measured is the text between the first ':' and the next '|' after it, or the end.
    // For "a.jpg:1:0:0:|" that is "1:0:0:", 6 characters, so the entry is main; a longer tail
    // marks a property picture.
    const qsizetype len = (bar < 0 ? entry.size() : bar) - colon - 1;
    return len <= 6;
}

QString pictureName(const QString &entry)
{
    const qsizetype colon = entry.indexOf(u':');
    return colon < 0 ? entry : entry.left(colon);
}

std::optional<QString> keepFirstPictures(const QString &picList, int n)
{
    const QStringList entries = pictureEntries(picList);
    if (n < 1 || !picList.contains(u';') || entries.size() <= n || entries.size() < 2)
        return std::nullopt;
    QString out;
    // Entries keep their order and each kept one is followed by ';'. With n = 2 and main A, main
    // B, main C, property P, the result is "A;B;P;".
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (i < n || !isMainPicture(entries[i]))
            out += entries[i] + u';';
    return out;
}

std::optional<QString> keepCountProblem(int n)
{
    if (n < 1)
        return QStringLiteral("要保留的图片张数必须大于0，程序不能执行!");
    return std::nullopt;
}

std::optional<DroppedPictures> deleteFirstPictures(const QString &picList, int n, bool importedPackage)
{
    const QStringList entries = pictureEntries(picList);
    if (!picList.contains(u';') || entries.size() <= n || entries.size() < 2)
        return std::nullopt;
    DroppedPictures out;
    int position = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool main = isMainPicture(entries[i]);
        // The first n positions count every entry, but only the main ones among them are dropped;
        // a property picture there stays.
        if (i < n && main)
            continue;
        if (out.firstName.isEmpty())
            out.firstName = pictureName(entries[i]);
        // In the imported form each kept main picture becomes its name plus ":1:<position>:|".
        // Positions count from 0 over the kept main pictures only.
        if (importedPackage && main)
            out.picList += pictureName(entries[i]) + QStringLiteral(":1:%1:|;").arg(position++);
        else
            out.picList += entries[i] + u';';
    }
    while (out.picList.contains(QStringLiteral(";;")))
        out.picList.replace(QStringLiteral(";;"), QStringLiteral(";"));
    // Entries left without a file name by the renumbering.
    for (int p = 0; p <= 5; ++p)
        out.picList.replace(QStringLiteral(";:1:%1:|;").arg(p), QStringLiteral(";"));
    return out;
}

std::optional<FilterMatch> filterMatch(ItemFilter filter, const FilterRow &row, const QStringList &keywords,
                                       bool ignoreCase)
{
    // With ignoreCase both the text and each keyword are upper-cased. The keyword handed back for
    // the log is the folded one, so "abc" is logged as "ABC".
    const auto fold = [ignoreCase](const QString &s) { return ignoreCase ? s.toUpper() : s; };
    // The first non-empty keyword found in `text`.
    const auto found = [&](const QString &text) -> std::optional<QString> {
        const QString t = fold(text);
        for (const QString &k : keywords) {
            if (k.isEmpty())
                continue;
            if (t.contains(fold(k)))
                return fold(k);
        }
        return std::nullopt;
    };
    switch (filter) {
    case ItemFilter::TitleHas:
        if (const auto k = found(row.title))
            return FilterMatch{QStringLiteral(" ===标题包含 ") + *k + QStringLiteral(" ，已删除！"),
                               QStringLiteral("=====标题有 ") + *k};
        break;
    case ItemFilter::NoMainPicture:
        if (row.picList.isEmpty())
            return FilterMatch{QStringLiteral(" ===没有主图 ，已删除！"), QStringLiteral("=====没有主图")};
        break;
    case ItemFilter::NoDescPicture:
        if (!row.description.contains(QStringLiteral("<img "), Qt::CaseInsensitive))
            return FilterMatch{QStringLiteral(" ===没有描述图 ，已删除！"), QStringLiteral("=====没有描述图")};
        break;
    case ItemFilter::SellerHas:
        if (const auto k = found(row.seller))
            return FilterMatch{QStringLiteral(" ===旺旺名包含 ") + *k + QStringLiteral(" ，已删除！"),
                               QStringLiteral("=====旺旺名有 ") + *k};
        break;
    case ItemFilter::PropertyHas:
        if (const auto k = found(row.propertiesStr + u';' + row.sellPropertiesName))
            return FilterMatch{QStringLiteral(" ===宝贝属性含 ") + *k + QStringLiteral(" ，已删除！"),
                               QStringLiteral("=====属性或SKU有 ") + *k};
        break;
    case ItemFilter::TitleLacks:
        // With no non-empty keyword, found never returns anything, so under this filter every item
        // matches.
        if (!found(row.title))
            return FilterMatch{QStringLiteral(" ===标题没有包含左边任意关键字，已删除！"),
                               QStringLiteral("=====标题没有包含关键字")};
        break;
    }
    return std::nullopt;
}

} // namespace Edit
