#pragma once
// The Alibaba English site's pages as text: a shop's gallery list pages, a
// category's list pages and the product page. Pure functions; missing
// markers give empty values.
#include "app/ItemRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace AliEn {

struct ListEntry {
    QString url;
    QString title;
};

// The products of a list page: each title block's link, after the site root
// the page names ("domainUrl"), or the page's own address.
QList<ListEntry> ListItems(const QString &page, const QString &pageUrl);

// Gallery page `page` of a shop address ("/" added when it lacks one).
QString ShopPageUrl(const QString &shop, int page);
// The shop and page number of a gallery page address; page 0 when it is none.
struct ShopPageAddress {
    QString shop;
    int page = 0;
};
ShopPageAddress ParseShopPageUrl(const QString &url);
// The page number the pager label shows; 0 when the page has no label.
int PagerLabel(const QString &page);
// "totalPages"; 0 when the page does not say.
int TotalPages(const QString &page);

// "scheme://host" of a category address.
QString CategoryRoot(const QString &line);
struct CategoryPage {
    int active = 0;   // the page number it marks as current; 0 when none
    QString next;     // its next-page link, absolute; empty when none
};
CategoryPage ParseCategoryPage(const QString &page, const QString &root);
// Where a category's walk goes after page `k` of `total`.
QString CategoryNextPage(const CategoryPage &page, const QString &root, int k, int total);

// A product page parsed: the record without picture paths, the main
// picture's and the gallery's addresses.
struct Product {
    App::ItemRecord record;
    QString mainPicture;
    QStringList gallery;
};
// `now` names a product without an id.
Product ParseProduct(const QString &page, const QString &url, bool onlyOnePic,
                     const QDateTime &now = QDateTime::currentDateTime());
// Pictures listed in a record's picture list; the others are still fetched.
inline constexpr int kListedPictures = 5;

// A page with a product id or a title; a notice has neither.
bool LooksLikeProduct(const QString &page);
QString ProductFileId(const QString &page, const QDateTime &now);
double ProductPrice(const QString &page);

// The id of a list entry saved title-only: between "product/" and "/",
// made safe for a file name.
QString TitleOnlyId(const QString &url);

} // namespace AliEn
