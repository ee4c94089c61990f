/*
 * Builds small fake pages for the search result sites, the category data site, the mall list, the
 * recommendation page, the affiliate platform and the distribution platform as strings, and routes
 * item and product pages with their pictures on a FakeMarket. The page builders only return text;
 * serveItems and serveFxProducts register the routes that a run's follow-up requests need. Each
 * builder takes an inclusive id range [from, to] and writes one entry per id, so from greater than
 * to gives an empty list. Titles come from title(), so a test can predict what a run stores for
 * each id.
 */
#pragma once
// Small fake pages of the search result sites and the distribution platform,
// built to the markers the walks read.
#include "ShopFixtures.h"

#include <QList>
#include <QString>

namespace SearchFixtures {

using Market = ::Test::FakeMarket;

// Pages are padded by default; item and product pages pass false. The content type is set after
// Market::html so the body is declared as UTF-8.
inline Market::Response utf8(const QString &text, bool pad = true)
{
    Market::Response r = Market::html(pad ? Market::padded(text.toUtf8()) : text.toUtf8());
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// title(2801) gives "宝贝2801"; searchPage, categoryData, tmallPage, recommendPage and affiliateData
// all name their entries through it.
inline QString title(int id)
{
    return QStringLiteral("宝贝%1").arg(id);
}

// Item pages of the ids, UTF-8 as a search run reads them.
inline void serveItems(Market &m, int from, int to)
{
    // One 60x40 JPEG is made once and served for every id in the range.
    const QByteArray jpeg = ShopFixtures::picture(60, 40, "JPG");
    for (int id = from; id <= to; ++id) {
        // Only the exact target "/item.htm?id=<id>" and the plain "/i1/<id>.jpg" are routed, not
        // the "_160x160.jpg" thumbnail address that searchPage lists.
        m.route("item.taobao.com", QStringLiteral("/item.htm?id=%1").arg(id),
                utf8(ShopFixtures::itemPage(QString::number(id), title(id), QStringLiteral("12.50"), 0), false));
        m.route("img.alicdn.com", QStringLiteral("/i1/%1.jpg").arg(id), ShopFixtures::image(jpeg));
    }
}

// A search result page: entries [from, to], the pager's current page and,
// when given, its next link.
inline QString searchPage(int current, const QString &label, int from, int to, const QString &next = {},
                          const QString &firstTitle = {})
{
    // The label goes into page-info as given (for example "1/1"), while `current` is written
    // separately into page-cur further down.
    QString s = QStringLiteral("<html><body><div class=\"pager\"><span class=\"page-info\">%1</span>").arg(label);
    // When firstTitle is given it replaces only the title of entry `from`; every other entry keeps
    // title(id).
    for (int id = from; id <= to; ++id)
        s += QStringLiteral("<div class=\"item\"><h3 class=\"summary\"><a href=\"//item.taobao.com/item.htm?id=%1\" "
                            "title=\"%2\">x</a></h3><img src=\"//img.alicdn.com/i1/%1.jpg_160x160.jpg\">"
                            "<div class=\"col end loc\">北京</div></div>\n")
                 .arg(id)
                 .arg(id == from && !firstTitle.isEmpty() ? firstTitle : title(id));
    s += QStringLiteral("<div class=\"page\"><span class=\"page-cur\">%1</span>").arg(current);
    // Without `next` the page has no "下一页" link for a walk to follow.
    if (!next.isEmpty())
        s += QStringLiteral("<a href=\"%1\">下一页</a>").arg(next);
    s += QStringLiteral("<span class=\"page-skip\"></span></div></body></html>");
    return s;
}

// The category list site's data answer.
inline QString categoryData(int current, int total, int from, int to)
{
    // The answer is wrapped in a jsonp534(...) call; current and total pages are written as quoted
    // strings and pageSize is always "2", whatever the number of entries.
    QString s = QStringLiteral("jsonp534({\"page\":{\"currentPage\":\"%1\",\"totalPage\":\"%2\",\"pageSize\":\"2\"},\"list\":[")
                    .arg(current).arg(total);
    for (int id = from; id <= to; ++id)
        s += QStringLiteral("{\"image\":\"//img.alicdn.com/i1/%1.jpg_m.jpg\",\"href\":\"//item.taobao.com/item.htm?id=%1\","
                            "\"title\":\"%2\",\"dsrScore\":\"4.8\"},")
                 .arg(id).arg(title(id));
    return s + QStringLiteral("]})");
}

// A mall list page: the total page count sits in a hidden totalPage input and the current page in
// the jumpto input at the end.
inline QString tmallPage(int current, int total, int from, int to)
{
    QString s = QStringLiteral("<html><body><input type=\"hidden\" name=\"totalPage\" value=\"%1\" />").arg(total);
    // This first product links to a promotion page rather than an item page, ahead of the real
    // products.
    s += QStringLiteral("<div class=\"product\"><a href=\"//pages.tmall.com/promo.htm\"><img src=\"//img.alicdn.com/p.jpg\"></a>"
                        "<p class=\"productTitle\"><a title=\"活动\">活动</a></p><p class=\"productStatus\">");
    for (int id = from; id <= to; ++id)
        s += QStringLiteral("<div class=\"product\"><a href=\"//detail.tmall.com/item.htm?id=%1\"><img src=\"//img.alicdn.com/i1/%1.jpg_b.jpg\"></a>"
                            "<p class=\"productTitle\"><a href=\"#\" title=\"%2\">%2</a></p><p class=\"productStatus\">")
                 .arg(id).arg(title(id));
    s += QStringLiteral("<input type=\"text\" name=\"jumpto\" class=\"ui-page-skipTo\" value=\"%1\" /></body></html>").arg(current);
    return s;
}

// Entries sit in a JSON list inside a script tag, each with category "16" and the id as
// resourceId.
inline QString recommendPage(int from, int to)
{
    QString s = QStringLiteral("<html><body><script>var data = {\"list\":[");
    for (int id = from; id <= to; ++id)
        s += QStringLiteral("{\"category\":\"16\",\"resourceId\":\"%1\",\"title\":\"%2\"},").arg(id).arg(title(id));
    return s + QStringLiteral("]};</script></body></html>");
}

inline QString affiliateData(int from, int to)
{
    QString s = QStringLiteral("{\"data\":{\"pageList\":[");
    for (int id = from; id <= to; ++id)
        s += QStringLiteral("{\"tkSpecialCampaignIdRateMap\":{},\"auctionUrl\":\"http://item.taobao.com/item.htm?id=%1\","
                            "\"pictUrl\":\"//img.alicdn.com/i1/%1.jpg\",\"title\":\"%2\",\"userTypeName\":\"淘宝\"},")
                 .arg(id).arg(id == from ? QStringLiteral("山寨 仿品") : title(id));
    return s + QStringLiteral("]}}");
}

// --- distribution platform ---
inline const QString kFxHost = QStringLiteral("fenxiao.taobao.com");
// Equals kFxHost plus fxPageTarget(1), the target the first result page is routed under.
inline const QString kFxSearch = QStringLiteral("https://fenxiao.taobao.com/search.htm?q=abc");

// Result page `current` of `total` listing products [from, to]; `readable`
// false: a page without its page number.
inline QString fxResultPage(int current, int total, int from, int to, bool readable = true)
{
    QString s = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>");
    s += QStringLiteral("<tr><td class=\"cell-summary\"><a href=\"\">空</a></td></tr>");   // no link: not counted
    // Each product row links its detail page twice, once around the picture and once around the
    // title, both with the same pid; the title holds an &amp; entity.
    for (int id = from; id <= to; ++id)
        s += QStringLiteral("<tr><td class=\"cell-summary\"><a href=\"/product/detail.htm?pid=%1\">"
                            "<img src=\"//img.alicdn.com/fx/%1.jpg_80x80.jpg\"></a>"
                            "<a href=\"/product/detail.htm?pid=%1\" target=\"_blank\" title=\"\">产品%1 &amp; 配件</a></td></tr>\n")
                 .arg(id);
    s += QStringLiteral("</table>");
    // With `readable` false the whole pager is left out, both the page-cur span and the hidden
    // total.
    if (readable)
        s += QStringLiteral("<div class=\"pager\"><span class=\"page-cur\">%1</span><input type=\"hidden\" value=\"%2\" /></div>")
                 .arg(current).arg(total);
    return s + QStringLiteral("</body></html>");
}

inline QString fxPageTarget(int k)
{
    // fxPageTarget(1) is "/search.htm?q=abc"; fxPageTarget(3) is "/search.htm?q=abc&pagenum=3".
    return k == 1 ? QStringLiteral("/search.htm?q=abc") : QStringLiteral("/search.htm?q=abc&pagenum=%1").arg(k);
}

// A product page; `withId` false: no product id on the page.
inline QString fxProductPage(int id, bool withId = true)
{
    QString s = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><div id=\"ListPathLinks\"><ul><li><a href=\"#\">所有宝贝</a></li>"
                               "<li><a href=\"http://list.taobao.com/browse/16/50010850.htm\">连衣裙</a></li>"
                               "<li class=\"B\">宝贝详情</li></ul></div>");
    // With `withId` false the hidden product_id input is omitted; the title and pictures still
    // carry the id.
    if (withId)
        s += QStringLiteral("<input type=\"hidden\" name=\"product_id\" value=\"%1\" />").arg(id);
    s += QStringLiteral("<div class=\"detail-title\"><h3>产品%1 &amp; 配件</h3></div>").arg(id);
    // The page states a stock of 25 and a retail price of 88.00.
    s += QStringLiteral("<span>产品库存：</span>25件 <span>零售价：</span>88.00元 供应商承担运费");
    // The gallery's data-src names "<id>.jpg_310x310.jpg" and the thumbnail "<id>_40x40.jpg";
    // serveFxProducts routes "/fx/<id>.jpg" and "/fx/<id>_310x310.jpg".
    s += QStringLiteral("<div class=\"gallery\"><ul><li class=\" tab-selected  J_TriggerPic\" data-src=\"//img.alicdn.com/fx/%1.jpg_310x310.jpg\" />"
                        "<img src=\"//img.alicdn.com/fx/%1_40x40.jpg\"></li></ul></div>").arg(id);
    // Two colour options carry property:value pairs in data-value; only the first has a title
    // attribute.
    s += QStringLiteral("<div class=\"tb-key\"><ul><li data-value=\"1627207:28341\" title=\"黑色\"><a>黑色</a></li>"
                        "<li data-value=\"1627207:28320\"><a>白色</a></li></ul><dl class=\"tb-amount tb-clearfix\"></dl></div>");
    s += QStringLiteral("<div class=\"attributes\"><ul><li>材质: 棉</li><li>颜色: 黑色 白色...</li></ul>"
                        "<div class=\"content\" id=\"J_DivItemDesc\"></div></div>");
    s += QStringLiteral("<div class=\"combo-desc\"><p>描述%1</p><div class=\"msg24 msg-cart\" id=\"J_AddSuccess\"></div>").arg(id);
    return s + QStringLiteral("</body></html>");
}

inline void serveFxProducts(Market &m, int from, int to)
{
    const QByteArray jpeg = ShopFixtures::picture(60, 40, "JPG");
    for (int id = from; id <= to; ++id) {
        // Product pages go out unpadded as UTF-8 on the distribution host, under the same target
        // fxResultPage links.
        m.route(kFxHost, QStringLiteral("/product/detail.htm?pid=%1").arg(id), utf8(fxProductPage(id), false));
        m.route("img.alicdn.com", QStringLiteral("/fx/%1.jpg").arg(id), ShopFixtures::image(jpeg));
        m.route("img.alicdn.com", QStringLiteral("/fx/%1_310x310.jpg").arg(id), ShopFixtures::image(jpeg));
    }
}

} // namespace SearchFixtures
