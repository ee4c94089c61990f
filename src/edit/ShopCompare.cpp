/*
 * Compares two downloads of a shop by item id and builds the texts the comparison dialog shows
 * around that comparison. compareRowsOfShop reads one shop's rows from ItemInfo, and
 * compareDownloads matches the earlier list against the later one, sorting what is left into gone
 * lines and new lines. compareSummary turns the counts into the closing message. compareProblem
 * and laterShops decide which pair may be compared, and shopFacts formats one shop for display.
 */
#include "edit/ShopCompare.h"

#include "app/Database.h"

#include <QHash>
#include <QLocale>

namespace Edit {

QString compareLine(const CompareRow &row, bool onlyUrl)
{
    return onlyUrl ? row.url : row.url + u'=' + row.title;
}

CompareResult compareDownloads(const QList<CompareRow> &first, const QList<CompareRow> &second, bool onlyUrl)
{
    CompareResult r;
    // Later rows not yet taken up by an earlier row, by lower-case id, in
    // their order. Each id remembers its own row, so a new item is reported
    // with the address of the row it came from.
    QHash<QString, QList<int>> open;
    // Indices are appended in ascending order, so each earlier row takes the earliest unmatched
    // later row with its id. For example, later ids A, a, B against earlier A leaves index 1
    // unmatched, and it is reported as new.
    for (int i = 0; i < second.size(); ++i)
        open[second[i].itemId.toLower()].append(i);
    // Matches are marked by position because the new-line pass must walk the later rows in their
    // own order, which the hash does not keep across ids.
    QList<bool> taken(second.size(), false);
    for (const CompareRow &row : first) {
        // Every earlier row is counted, matched or not, so the summary's total is the size of the
        // earlier download.
        ++r.firstRows;
        auto it = open.find(row.itemId.toLower());
        // An id whose later rows are all used up counts as absent, so a second earlier row with
        // that id is reported as gone.
        if (it != open.end() && !it->isEmpty()) {
            taken[it->takeFirst()] = true;
            continue;
        }
        r.offLines << compareLine(row, onlyUrl);
    }
    for (int i = 0; i < second.size(); ++i)
        if (!taken[i])
            r.newLines << compareLine(second[i], onlyUrl);
    return r;
}

QList<CompareRow> compareRowsOfShop(const QString &shopId)
{
    QList<CompareRow> rows;
    // ORDER BY id gives the list order that both match order and report order depend on.
    App::Query q(App::db(), QStringLiteral("SELECT ItemID, ItemURL, title FROM ItemInfo WHERE ShopID=? ORDER BY id"),
                 {shopId});
    while (q.next())
        rows.append({q.text(0), q.text(1), q.text(2)});
    return rows;
}

std::optional<QString> compareProblem(const App::TShop *first, const App::TShop *second)
{
    if (!first || !second)
        return QStringLiteral("请先选择要进行比较的店铺.");
    // The refusal looks at the stored ItemCount, not at the rows compareRowsOfShop would read.
    if (first->ItemCount == 0 || second->ItemCount == 0)
        return QStringLiteral("所选的店铺有宝贝数量为0的，不能进行对比.");
    return std::nullopt;
}

QString compareSummary(const CompareResult &r)
{
    return QStringLiteral("执行完毕，共检测%1条数据，新增%2条，下架%3条.")
        .arg(r.firstRows)
        .arg(r.newLines.size())
        .arg(r.offLines.size());
}

QString shopFacts(const App::TShop &shop)
{
    return QStringList{QStringLiteral("店铺名称：") + shop.ShopName,
                       QStringLiteral("宝贝数量：") + QString::number(shop.ItemCount),
                       QStringLiteral("下载时间: ") + QLocale().toString(shop.DownloadTime, QLocale::ShortFormat),
                       QStringLiteral("店铺地址：") + shop.ShopURL}
        .join(QStringLiteral("\r\n"));
}

QList<int> laterShops(const QList<App::TShop> &shops, const App::TShop &first)
{
    QList<int> later;
    for (int i = 0; i < shops.size(); ++i)
        if (shops[i].DownloadTime.isValid() && first.DownloadTime.isValid() && shops[i].DownloadTime > first.DownloadTime)
            later << i;
    return later;
}

} // namespace Edit
