#pragma once
// Two downloads of the same shop made at different times: which items are
// new in the later one and which are gone from it. The window's comparison
// dialog and `karvelo-cli compare-shops` run the same comparison.
#include "app/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Edit {

struct CompareRow {
    QString itemId;
    QString url;
    QString title;
};

struct CompareResult {
    QStringList newLines;   // "新上架的宝贝："
    QStringList offLines;   // "已经下架的宝贝："
    int firstRows = 0;      // rows of the earlier download looked at
};

// One line of either list: the address alone, or address "=" title.
QString compareLine(const CompareRow &row, bool onlyUrl);

// Every row of the earlier download whose item id (whole text, letter case
// ignored) is not left among the later rows is gone; each later row not taken
// up by an earlier one is new and reported with its own address. An id the
// later download holds twice and the earlier once is reported once as new.
CompareResult compareDownloads(const QList<CompareRow> &first, const QList<CompareRow> &second, bool onlyUrl);

// The rows of one shop in list order. Throws App::DbError.
QList<CompareRow> compareRowsOfShop(const QString &shopId);

// The refusal before a comparison of these two shops, if any: no shop chosen,
// or one of them without items.
std::optional<QString> compareProblem(const App::TShop *first, const App::TShop *second);

// "执行完毕，共检测…条数据，新增…条，下架…条."
QString compareSummary(const CompareResult &r);

// The four lines of a shop's facts as the dialog shows them.
QString shopFacts(const App::TShop &shop);

// The shops that may be the later download of `first`: those downloaded
// strictly later, by their positions in `shops`.
QList<int> laterShops(const QList<App::TShop> &shops, const App::TShop &first);

} // namespace Edit
