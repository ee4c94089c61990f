#pragma once
// Reading a seller's shop from the marketplace's pages: the shop-search answer
// for a seller name and the shop's home page. Pure functions over page text.
#include "web/FetchError.h"

#include <QDate>
#include <QString>

namespace Taobao {

// Hosts of the marketplace as the crawl addresses them.
namespace Hosts {
inline constexpr char16_t TaobaoDomain[] = u".taobao.com";
inline constexpr char16_t ShopSearch[] = u"https://shopsearch.taobao.com/search";
inline constexpr char16_t TmallSearchProduct[] = u"https://list.tmall.com/search_product.htm";
inline constexpr char16_t WorldSite[] = u"world.taobao.com";
inline constexpr char16_t ItemPage[] = u"https://item.taobao.com/item.htm?id=";
}

// The shop-search address for a seller name (UTF-8 form encoded).
QString shopSearchUrl(const QString &sellerName, const QDate &today);

// The seller's shop address in a shop-search answer: the result block, else the
// JSON entry; absolute, with ".com" completed to ".com/". Empty when absent.
QString shopAddressFromSearch(const QString &page, const QString &sellerName);

struct ShopFacts {
    QString ShopURL;       // normalised shop address
    QString Ownerid;       // owner id, else the time "yyyymmddhhmmss"
    QString ShopName;      // cleaned page title
    int ShopClass = 0;     // 0, 1 (new navigation) or 2 (shopkeeper block)
    QString ShopUser;      // shopkeeper nick (IMUrl)
    QString ItemCount;     // as the page shows it, may be empty
    QString AllItemURL;
};

// Reads the facts of a shop home page fetched from `shopUrl`.
ShopFacts parseShopHome(const QString &page, const QString &shopUrl);

// The one log line for a shop home page that could not be read: what went
// wrong and what to do. Only the site's own answer (a status line, a read
// time-out) follows in brackets; other library text belongs in the page log.
QString shopPageFailure(Web::ErrorKind kind, const QString &error);

} // namespace Taobao
