#pragma once
// The distribution platform, on which suppliers offer products to resellers:
// its fetch rules (a profile of its own), its result pages and its product
// pages. Pure functions over page text, apart from the profile.
#include "app/ItemRecord.h"
#include "web/MarketProfile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Taobao::Distribution {

// The platform's host. The site moves; keep it current here.
inline const QString kHost = QStringLiteral("fenxiao.taobao.com");
// The marketplace's category browse address, as product crumbs link to it.
inline const QString kCategoryBrowse = QStringLiteral("http://list.taobao.com/browse/");

// The platform as the fetch chain sees it: the list cookie line, no
// restriction test, no browser hand-over.
const Web::MarketProfile &marketProfile();
class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};
const FetchPolicy &fetchPolicy();

// --- result pages ---
// The result page k of the search at `address` ("pagenum=" replaced, or added as a parameter).
QString pageAddress(const QString &address, int k);
// The page number the pager shows; -1 when it shows none.
int currentPage(const QString &page);
// The page count of the pager's hidden field; 0 when unknown.
int totalPages(const QString &page);

struct Entry {
    QString url;       // the product page
    QString picture;   // the list picture
    QString title;     // plain text
};
// The result rows that link to a product, in page order; `site` is
// "scheme://host" of the result page, against which the links are read.
QList<Entry> entries(const QString &page, const QString &site);

// --- product pages ---
// The product as a record: category, stock, title, retail price, shipping,
// attributes, the sales property value ids and names, the crumb trail.
App::ItemRecord ParseDistributionItem(const QString &page);

// The product's id; empty when the page names none.
QString productId(const QString &page);
// The main picture: the list's, else the selected gallery tab's.
QString mainPicture(const QString &listPicture, const QString &page);
// The gallery pictures' addresses, in order; empty without a gallery.
QStringList galleryPictures(const QString &page);
QString description(const QString &page);

// The row's record of a parsed product: `fileId` names the pictures,
// `localPic` is the main picture's file, `titleAndAddress` the "nodes.txt" switch.
App::ItemRecord RowRecord(App::ItemRecord record, const QString &itemId, const QString &url, const QString &localPic,
                          const QString &picList, const QString &description, bool titleAndAddress);

} // namespace Taobao::Distribution
