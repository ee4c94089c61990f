#pragma once
// The PaiPai pages as text: the shop page, the category list pages, the
// search result pages and the item page. Pure functions; missing markers
// give empty values.
#include "app/ItemRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace PaiPai {

struct ListEntry {
    QString url;
    QString title;
    QString id;     // search results only: the page's item id
};

// The shop's all-items address: its "查看全部商品" link, else the shop's
// fixed all-items list.
QString AllItemsAddress(const QString &shopPage, const QString &line);

// A category address: the seller number and the category number in it.
struct CategoryAddress {
    QString seller;
    QString category;
    QString host;   // the shop host its list pages are on
    bool ok() const { return !seller.isEmpty() && !category.isEmpty(); }
};
CategoryAddress ParseCategoryAddress(const QString &address);
// List page `page` (1-based) of a category.
QString CategoryPageUrl(const CategoryAddress &category, int page);
// The page number of a category list page address; 0 when it is none.
int CategoryPageNumber(const QString &pageUrl);

struct CategoryPage {
    int total = -1;   // items in the category; -1 when the page does not say
    QList<ListEntry> items;
};
CategoryPage ParseCategoryPage(const QString &page, const QString &pageUrl);
// List pages of a category of `total` items (40 a page).
int CategoryPageCount(int total);

struct SearchPage {
    int current = 0;
    int total = 0;
    QList<ListEntry> items;
    QString next;   // absolute; empty on the last page
};
SearchPage ParseSearchPage(const QString &page, const QString &pageUrl);

// An item page parsed: the record without its picture paths, and the
// picture addresses in page order.
struct Item {
    App::ItemRecord record;
    QStringList pictures;
};
// `now` names an item without an id.
Item ParseItem(const QString &page, const QString &url, bool onlyOnePic,
               const QDateTime &now = QDateTime::currentDateTime());

// A page with an item id or a title; a notice or a removed item has neither.
bool LooksLikeItem(const QString &page);
// The id as files take it; an item without one is named by `now`.
QString ItemFileId(const QString &page, const QDateTime &now);
double ItemPrice(const QString &page);
QString ItemProperties(const QString &page);
QStringList ItemPictures(const QString &page, bool onlyOne);

// The id of a list entry saved title-only: between "/offer/" and ".html",
// else everything after ".com/"; made safe for a file name.
QString TitleOnlyId(const QString &url);

} // namespace PaiPai
