#pragma once
// The 51mytime shop pages as the category download reads them: the
// breadcrumb, the list part and page count, the list entries and the item
// page. Markers are matched with their letter case, as the site writes them.
#include <QList>
#include <QString>

namespace MyTime {

// The site's home page: item, picture and relative description addresses hang off it.
inline const QString kHome = QStringLiteral("http://www.51mytime.com/");

// The text between the first `start` and the first `end` after it, letter
// case significant; empty when a marker is missing.
QString Between(const QString &text, const QString &start, const QString &end);

// The category's name from its breadcrumb: the last category link's text.
QString CategoryName(const QString &page);
// The item list of the first list page (the compare form up to the cart).
QString ListPart(const QString &page);
// The page count of the paging form; 0 when the page shows none.
int PageCount(const QString &text);
// Page `page` of a category (page 1 is the address itself).
QString PageUrl(const QString &category, int page);
// A list page's address split into its category and page number (1 without one).
QString CategoryOf(const QString &pageUrl, int *page);

struct ListEntry {
    QString url;
    QString name;
};
QList<ListEntry> ListEntries(const QString &text);

// An address of a page on the site, absolute.
QString OnSite(const QString &href);

struct Item {
    QString title;
    QString number;        // "商品货号"
    int stock = 100;
    double price = 0;
    QString picture;       // absolute address, empty when the page shows none
    QString description;   // relative picture sources made absolute
};
Item ParseItem(const QString &page);
// The description with every relative picture source made absolute.
QString AbsoluteSources(const QString &description);

} // namespace MyTime
