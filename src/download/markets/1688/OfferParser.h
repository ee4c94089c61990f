#pragma once
// The 1688 pages as text: the shop home page, the shop's offer lists, the
// offer-search results and the offer page with its description service.
// Pure functions; missing markers give empty values.
#include "app/ItemRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Ali1688 {

// The shop address a shop home page links to (logo link, else the form
// action), as found; it is taken when longer than 15 characters.
QString ShopAddressOfPage(const QString &page);
bool IsShopAddress(const QString &found);
// "http://" + the host part between "://" and ".com/" of an address line + ".com";
// empty when the line has none.
QString ShopAddressOfLine(const QString &line);

struct ListEntry {
    QString url;
    QString title;
};

// One page of a shop offer list or shop category.
struct ListPage {
    QString currentText;     // as the page shows it
    int current = 1;
    int total = 1;           // 0 when the page gives no count
    QString next;            // absolute; empty on the last page
    QList<ListEntry> items;
};
ListPage ParseListPage(const QString &page);

// One page of offer-search results.
struct SearchPage {
    int total = 1;
    QList<ListEntry> items;
};
SearchPage ParseSearchPage(const QString &page);
// The address of search result page `page` (1-based) of the first one's.
QString SearchPageUrl(const QString &firstUrl, int page);

// The part of a list page that holds the items (the whole page when there is
// no such part).
QString ItemArea(const QString &page);

// An offer page parsed: the record without pictures, description and the
// file paths, the gallery and SKU picture addresses, and the custom-area
// description address.
struct Offer {
    App::ItemRecord record;       // itemId, itemUrl, title, prices, properties, SKU fragments ...
    QStringList gallery;          // picture addresses in page order, each once
    QStringList skuPictures;      // "imageUrl" addresses of the SKU fragment
    QString customAreaUrl;        // "data-tfs-url", when it is an address
};
// `listTitle` is not used for the title (the page's own wins); `now` names
// an offer without a usable id.
Offer ParseOffer(const QString &page, const QString &url, bool onlyOnePic,
                 const QDateTime &now = QDateTime::currentDateTime());

// The parts, for their own tests and for the fetch that needs a few of them
// before the whole parse.
QString OfferId(const QString &page);
QString OfferTitle(const QString &page);
// The offer's id as its files take it; an offer without one is named by `now`.
QString OfferFileId(const QString &page, const QDateTime &now);
// "data-tfs-url", when it is an address.
QString OfferCustomAreaUrl(const QString &page);
// A page with an offer id, a title or a price; a notice or a removed offer has none.
bool LooksLikeOffer(const QString &page);
double OfferPrice(const QString &page);
QString PriceRanges(const QString &page);
QString OfferProperties(const QString &page);
QString RetailPrice(const QString &page);
QStringList GalleryPictures(const QString &page, bool onlyOne);

// The description of the description service's answer.
QString ServiceDescription(const QString &answer);
// The custom-area text of its answer.
QString CustomAreaDescription(const QString &answer);
// The two joined: the description stays when one holds the other, else the
// custom area follows after "<br>"; an empty description gives the custom area.
QString JoinDescriptions(const QString &description, const QString &customArea);
// The description of a page brought back by browser assistance.
QString BrowserDescription(const QString &page);
// A description that needs browser assistance: empty or the "slow down" page.
bool NeedsBrowserDescription(const QString &description);

// The id of a list entry saved title-only: between "/offer/" and ".html".
QString TitleOnlyId(const QString &url);

} // namespace Ali1688
