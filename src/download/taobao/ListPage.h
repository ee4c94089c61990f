#pragma once
// Cutting shop and category list pages: pager numbers, the next-page link, the
// asynchronous list address and the item entries. Pure functions over page text.
#include <QList>
#include <QString>

namespace Taobao {

struct ListEntry {
    QString url;
    QString picture;
    QString title;
    double price = 0;
};

// The item area of a list page (first cutting rule that applies, else the page).
QString cutItemArea(const QString &page);
// The entries of one list page, in page order.
QList<ListEntry> parseListEntries(const QString &page);

// Total page count of a shop list page (0 when unknown).
int shopListTotal(const QString &page);

struct PageNumbers {
    QString current;
    QString total;
};
PageNumbers pageNumbers(const QString &page);

// The next page's absolute address, or empty on the last page.
QString nextPageUrl(const QString &page);

// Address of the asynchronous list named by a page, empty when it has none.
QString asyncListUrl(const QString &page);
// A short asynchronous answer is a forward: the address it names, else empty.
QString asyncForwardUrl(const QString &answer);
// Undoes the escaping of an asynchronous list answer.
QString cleanAsyncAnswer(QString answer);

// Old Tmall-shop category addresses are rewritten onto the shop host.
QString normaliseCategoryUrl(const QString &url);
// World-site item addresses are rewritten to the item page address.
QString normaliseItemUrl(const QString &url);

// One line of a list-driven job: "name=address" or a plain entry.
struct ListLine {
    QString name;
    QString address;
};
ListLine splitListLine(const QString &line);

// The shop list page address for a page number.
QString shopCategoryPageUrl(const QString &shopUrl, int page);

} // namespace Taobao
