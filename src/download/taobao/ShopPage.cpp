/*
 * Builds the shop-search address for a seller name, finds that seller's shop address in the search
 * answer, reads a fetched shop home page into a ShopFacts record, and words the log line for a
 * home page that could not be read. All four are free functions over strings and share no state. A
 * caller can fetch the address from shopAddressFromSearch and pass that page to parseShopHome.
 * Each field is read from text between marker pairs, and fallback markers are tried when the first
 * pair gives nothing.
 */
#include "ShopPage.h"

#include "PageMarkers.h"
#include "web/Encoding.h"
#include "web/UrlUtils.h"

#include <QDateTime>

using Taobao::Markers::firstBetween;
using Web::TextBetween;
using Web::Trim;

namespace Taobao {

QString shopSearchUrl(const QString &sellerName, const QDate &today)
{
    // The day is written as eight digits, yyyyMMdd, inside initiative_id, so the address changes
    // from one day to the next. The seller name is the only part that is form encoded.
    return QString::fromUtf16(Hosts::ShopSearch) + QStringLiteral("?app=shopsearch&q=") + Web::FormEncode(sellerName)
           + QStringLiteral("&js=1&initiative_id=staobaoz_") + today.toString(QStringLiteral("yyyyMMdd"))
           + QStringLiteral("&ie=utf8");
}

QString shopAddressFromSearch(const QString &page, const QString &sellerName)
{
    QString address;
    // The result block runs from the highlighted seller name to its info-sum span, and its first
    // href is taken as the shop link. The name must appear exactly as passed, so a name the page
    // escapes or highlights differently misses here and falls through to the JSON form.
    const QString block = TextBetween(page, QStringLiteral("<span class=\"H\">") + sellerName + QStringLiteral("</span>"),
                                      QStringLiteral("<span class=\"info-sum\">"));
    if (!block.isEmpty())
        address = TextBetween(block, QStringLiteral("href=\""), QStringLiteral("\"")).trimmed();
    if (address.isEmpty()) {
        // This is the fallback for answers that carry JSON. The entry is cut from this seller's
        // nick to picUrl, so shopUrl is read from this seller's entry only and not from a
        // neighbouring one.
        const QString entry = TextBetween(page, QStringLiteral("\"nick\":\"") + sellerName + QStringLiteral("\","),
                                          QStringLiteral("\"picUrl\":\""));
        address = TextBetween(entry, QStringLiteral("\"shopUrl\":\""), QStringLiteral("\"")).trimmed();
    }
    address = Web::AbsoluteUrl(address);
    if (!address.contains(QLatin1String(".com/")))
        address.replace(QLatin1String(".com"), QLatin1String(".com/"));
    return address;
}

ShopFacts parseShopHome(const QString &page, const QString &shopUrl)
{
    ShopFacts f;
    f.ShopURL = shopUrl;
    const QString host = TextBetween(shopUrl, QStringLiteral("://"), QStringLiteral(".com"));
    if (!host.trimmed().isEmpty()) {
        f.ShopURL = QStringLiteral("https://") + host + QStringLiteral(".com/");
    } else {
        // Only when the given address has no "://...com" part is the shop number read from the
        // page, using the first of four page forms that matches.
        const QString number = Trim(firstBetween(page, {{u"\"shopId\":\"", u"\""},
                                                         {u"shopId:'", u"'"},
                                                         {u"<input type=\"hidden\" name=\"shopId\" value=\"", u"\""},
                                                         {u"add_collection.htm?id=", u"-"}}));
        // A page without any shop number keeps the address it was read from.
        if (!number.isEmpty() && number.size() <= 12)
            f.ShopURL = QStringLiteral("http://shop") + number + QString::fromUtf16(Hosts::TaobaoDomain) + u'/';
    }

    // Without an owner id on the page, the current time stands in. Two reads of the same page a
    // second apart therefore get different ids.
    f.Ownerid = Trim(firstBetween(page, {{u"ownerid=", u"\""}, {u"userId:'", u"'"}}));
    if (f.Ownerid.isEmpty())
        f.Ownerid = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));

    f.ShopName = TextBetween(page, QStringLiteral("<title>"), QStringLiteral("</title>"));
    // Each listed piece is removed wherever it occurs in the title, so inner spaces disappear as
    // well as the site suffix, the home-page prefix and line breaks.
    for (const QString &junk : {QStringLiteral(" "), QStringLiteral("--淘宝网"), QStringLiteral("首页-"),
                                QStringLiteral("\t"), QStringLiteral("\r"), QStringLiteral("\n")})
        f.ShopName.remove(junk);
    // A value of 1 here can still be replaced by 2 below, when the nick comes only from the
    // shopkeeper list item.
    f.ShopClass = page.contains(QLatin1String("<ul class=\"nav\">"), Qt::CaseInsensitive) ? 1 : 0;

    // The clear:both div decides the source of the nick: without it, the recipient_nickname link
    // parameter; with it, the labelled span.
    if (!page.contains(QLatin1String("<div style='clear:both'>"), Qt::CaseInsensitive))
        f.ShopUser = TextBetween(page, QStringLiteral("recipient_nickname="), QStringLiteral("\""));
    else
        f.ShopUser = TextBetween(page, QStringLiteral("掌柜:</span>"), QStringLiteral("<"));
    // A nick taken from a link parameter may be percent-encoded, so it is decoded only when a '%'
    // shows up.
    if (f.ShopUser.contains(u'%'))
        f.ShopUser = Web::FormDecode(f.ShopUser);
    // This is the last layout tried, the list item with a full-width colon label. ShopClass
    // becomes 2 only when it yields a nick.
    if (f.ShopUser.trimmed().isEmpty()) {
        const QString li = TextBetween(page, QStringLiteral("<span>掌柜：</span>"), QStringLiteral("</li>"));
        f.ShopUser = TextBetween(li, QStringLiteral(">"), QStringLiteral("<")).trimmed();
        if (!f.ShopUser.isEmpty())
            f.ShopClass = 2;
    }

    // The count stays as the page's text and is never converted to a number. It is empty when
    // neither layout has it.
    f.ItemCount = TextBetween(page, QStringLiteral("<span>宝贝数量：</span>"), QStringLiteral("<")).trimmed();
    if (f.ItemCount.isEmpty())
        f.ItemCount = TextBetween(TextBetween(page, QStringLiteral("<dt>宝贝数：</dt>"), QStringLiteral("</dd>")),
                                  QStringLiteral("<span class=\"text\">"), QStringLiteral("</span>")).trimmed();

    // The category list ends at the all-items label. Its first link is taken as AllItemURL, which
    // stays empty when neither list block exists.
    QString block = TextBetween(page, QStringLiteral("<ul id=\"CategoriesList\" class=\"CommonPanelList\">"),
                                QStringLiteral("所有宝贝"));
    if (block.isEmpty())
        block = TextBetween(page, QStringLiteral("<div id=\"ItemCategoriesContent\" >"), QStringLiteral("所有宝贝"));
    f.AllItemURL = TextBetween(block, QStringLiteral("<a href=\""), QStringLiteral("\">"));
    return f;
}

// Several error kinds share one advice text. Only an HTTP refusal adds the library's error text,
// for example "...店铺地址。(HTTP 403)" when the error reads "HTTP 403".
QString shopPageFailure(Web::ErrorKind kind, const QString &error)
{
    QString why;
    bool withError = false;
    switch (kind) {
    case Web::ErrorKind::ConnectTimeout:
    case Web::ErrorKind::ReadTimeout:
    case Web::ErrorKind::Timeout:
        why = QStringLiteral("店铺网站长时间没有回应，请检查网络后重试");
        break;
    case Web::ErrorKind::HttpStatus:
        why = QStringLiteral("店铺网站拒绝了请求，店铺地址可能有误或店铺已关闭，请核对店铺地址");
        withError = true;   // the status line says which refusal
        break;
    case Web::ErrorKind::Tls:
        why = QStringLiteral("无法与店铺网站建立安全连接(HTTPS)，请检查电脑时间和网络代理设置");
        break;
    case Web::ErrorKind::Restricted:
        why = QStringLiteral("店铺首页要求登录或验证，请在“淘宝网页”选卡里登录或完成验证后重试");
        break;
    case Web::ErrorKind::NoBrowser:
        why = QStringLiteral("店铺首页需要用浏览器打开，但没有可用的浏览器");
        break;
    case Web::ErrorKind::Socket:
    case Web::ErrorKind::Network:
        why = QStringLiteral("无法连接到店铺网站，请检查网络连接和店铺地址");
        break;
    default:
        why = QStringLiteral("没有读到完整的店铺首页，请稍后重试");
        break;
    }
    QString line = QStringLiteral("读取店铺资料失败：") + why + QStringLiteral("。");
    // A blank error adds no empty brackets.
    if (withError && !error.trimmed().isEmpty())
        line += QStringLiteral("(") + error.trimmed() + u')';
    return line;
}

} // namespace Taobao
