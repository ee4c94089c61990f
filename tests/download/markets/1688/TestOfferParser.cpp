// The 1688 page parsers on hand-written pages, without any network.
#include "AliFixtures.h"
#include "download/markets/1688/OfferPages.h"
#include "download/markets/1688/OfferParser.h"

#include <gtest/gtest.h>

using namespace Ali1688;

// Feeds hand-written page fragments and the fixture offer page to the 1688 parsing functions, with
// no fetching. Separate functions extract tiered prices, the price, the id, gallery pictures,
// properties, shop and list page data, and descriptions. ParseOffer combines them into an Offer
// whose record the tests inspect. ParseOfferPages takes an OfferPages bundle, made of the offer
// page and the description answers already fetched, and returns a record, a failure message or "no
// offer".
TEST(OfferParser, TieredPricesAndUnits)
{
    struct Case {
        const char *page;
        const char *ranges;
        const char *unit;
        const char *priceUnit;
    };
    const Case cases[] = {
        // The page's own range list.
        {"\"priceRange\":[[2,23.00],[50,22.00]], 'unit':'件','priceUnit':'元'", "2:23.00`50:22.00", "件", "元"},
        {"\"priceRange\":[[2,23.00], [50,22.00]],", "2:23.00`50:22.00", "", ""},
        // Ranges written as low-high keep their low end.
        {"\"priceRange\":[[2,23.00-25.00],[50,22.00-24.00]],", "2:23.00`50:22.00", "", ""},
        // The range attributes of the price table.
        {"<tr data-range='{\"begin\":\"3\",\"price\":\"9.90\"}'><td>a</td></tr>"
         "<tr data-range='{\"begin\":\"30\",\"price\":\"8.80-9.00\"}'><td>b</td></tr> 'unit':'套'",
         "3:9.90`30:8.80", "套", ""},
        // One starting amount and the first price.
        {"'beginAmount':'5' {\"price\":\"7.5\"} 'priceUnit':'元/个'", "5:7.5", "", "元/个"},
        {"'beginAmount':'5' no price here", "", "", ""},
        {"", "", "", ""},
    };
    // Each case is checked twice: PriceRanges directly, and ParseOffer for the two unit fields.
    for (const Case &c : cases) {
        const QString page = QString::fromUtf8(c.page);
        EXPECT_EQ(PriceRanges(page), QString::fromUtf8(c.ranges)) << c.page;
        const Offer o = ParseOffer(page, "https://detail.1688.com/offer/1.html", false);
        EXPECT_EQ(o.record.aliUnit, QString::fromUtf8(c.unit)) << c.page;
        EXPECT_EQ(o.record.aliPriceUnit, QString::fromUtf8(c.priceUnit)) << c.page;
    }
}

TEST(OfferParser, PriceMarkersInOrder)
{
    struct Case {
        const char *page;
        double price;
    };
    // refPrice wins over the de-pnum-ep span (12.50, not 9.00); the decimal span is added only
    // when 元 follows, giving 6.50 against 6; a non-numeric refPrice gives 0.
    const Case cases[] = {
        {"'refPrice':'12.50' <span class=\"de-pnum-ep\">9.00</span>元", 12.5},
        {"<td class=bot><span class=\"de-pnum-ep\">7.80</span>元", 7.8},
        {"<span class=\"de-pnum-ep\">6</span><span class=\"de-pnum\">.50</span>元", 6.5},
        {"<span class=\"de-pnum-ep\">6</span><span class=\"de-pnum\">.50</span>", 6},
        {"{\"price\":\"4.40\"}", 4.4},
        {"<TR class=price><td>{\"price\":\"3.30\"}</td></TR>", 3.3},
        {"'refPrice':'面议'", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(OfferPrice(QString::fromUtf8(c.page)), c.price) << c.page;
}

TEST(OfferParser, ItemIdFallsBackToATimeStamp)
{
    // Fixing "now" makes the fallback id predictable: 2026-12-13 08:09:10.011 becomes
    // "20261213080910011".
    const QDateTime now(QDate(2026, 12, 13), QTime(8, 9, 10, 11));
    struct Case {
        const char *page;
        const char *id;
    };
    const Case cases[] = {
        {"<input type=\"hidden\" name=\"offerId\" value=\"5001\"/>", "5001"},
        {"<input type=\"hidden\" name=\"offerId\" value=\"1234567890123456\"/> offer_id:\"77\"", "77"},
        {"'offerid':'88'", "88"},
        {"a.htm?offerId=99&x=1", "99"},
        {"offer_id:\"12345678901234567\"", "20261213080910011"},
        {"no id at all", "20261213080910011"},
        // An id from a page never leaves the shop's folder.
        {"'offerid':'../../x'", "___.._x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseOffer(QString::fromUtf8(c.page), {}, false, now).record.itemId, QString::fromUtf8(c.id)) << c.page;
}

TEST(OfferParser, GalleryPictures)
{
    const QString page = QStringLiteral(
        "<div class=\"vertical-img\"><img src=\"https://cbu01.alicdn.com/a.60x60.jpg\"/></div>"
        "<div class=\"vertical-img\"><img src=\"https://cbu01.alicdn.com/b.310x310.jpg\"/></div>"
        "<div class=\"vertical-img\"><img src=\"x\" data-lazy-src=\"https://cbu01.alicdn.com/c.400x400.jpg_.webp\"/></div>"
        "<div class=\"vertical-img\"><img src=\"https://cbu01.alicdn.com/a.60x60.jpg\"/></div>"
        "<div class=\"vertical-img\"><img src=\"\"/></div>");
    // Size suffixes such as .60x60 and _.webp are stripped, the repeated "a" and the empty src are
    // dropped, and the 310x310 picture is not kept.
    EXPECT_EQ(GalleryPictures(page, false),
              QStringList({"https://cbu01.alicdn.com/a.jpg", "https://cbu01.alicdn.com/c.jpg"}));
    // With true, only the first picture comes back.
    EXPECT_EQ(GalleryPictures(page, true), QStringList({"https://cbu01.alicdn.com/a.jpg"}));
    EXPECT_EQ(GalleryPictures(QStringLiteral("<DIV class=vertical-img><IMG src=\"https://x.com/d.32x32.jpg\"></DIV>"), false),
              QStringList({"https://x.com/d.jpg"}));
    // An img outside a vertical-img div is not a gallery picture.
    EXPECT_TRUE(GalleryPictures(QStringLiteral("<img src=\"https://x.com/e.jpg\">"), false).isEmpty());
}

TEST(OfferParser, Properties)
{
    struct Case {
        const char *page;
        const char *properties;
    };
    // Each pair is written "name=value;". A parenthesised part is dropped from names and values,
    // as in 规格（mm） and 不锈钢（304）, and &amp; and &yen; are decoded.
    const Case cases[] = {
        {"<table class=\"widget-custom offerdetail_common_attributes\"><tr><td class=\"de-feature\">材质</td>"
         "<td class=\"de-value\">不锈钢（304）</td><td class=\"de-feature\">规格（mm）</td><td class=\"de-value\">M4</td>"
         "<td class=\"de-feature\">品牌&amp;系列</td><td class=\"de-value\">&yen;A&amp;B</td></tr></table>",
         "材质=不锈钢;规格=M4;品牌&系列=¥A&B;"},
        // Without value cells: the names alone; a name cell holding "name：value" gives both.
        {"<TABLE><TR><TD class=de-feature>产地：浙江（温州）</TD><TD class=de-feature>包装（箱）：纸箱</TD></TR></TABLE>",
         "产地=浙江;包装（箱）=纸箱;"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OfferProperties(QString::fromUtf8(c.page)), QString::fromUtf8(c.properties)) << c.page;

    // The suggested retail price is added when the properties lack it.
    const Offer o = ParseOffer(QStringLiteral("<td class=\"de-feature\">材质</td><td class=\"de-value\">铁</td>"
                                              "{\"retailPrice\":\"￥19.90\"}"),
                               {}, false);
    // The retail price is added after an extra ';' and without its ￥ sign.
    EXPECT_EQ(o.record.properties, "材质=铁;;建议零售价=19.90;");
}

TEST(OfferParser, TheFixtureOffer)
{
    // kOffers[2] is offer 5003, read with the same false flag as the other ParseOffer calls.
    const Offer o = ParseOffer(AliFixtures::offerPage(AliFixtures::kOffers[2]), "https://detail.1688.com/offer/5003.html", false);
    const App::ItemRecord &r = o.record;
    EXPECT_EQ(r.itemId, "5003");
    EXPECT_EQ(r.title, "膨胀螺栓 M8");
    EXPECT_EQ(r.auctionType, "b");
    EXPECT_EQ(r.category, 1031910);
    EXPECT_EQ(r.quantity, 5000);
    EXPECT_DOUBLE_EQ(r.price, 8.8);
    EXPECT_EQ(r.sellerName, "示例五金工厂");
    EXPECT_EQ(r.aliPriceRange, "10:8.80`100:7.60");
    EXPECT_EQ(r.shippingOption, 2);
    EXPECT_EQ(r.properties, "材质=不锈钢;规格=M4;");
    EXPECT_TRUE(r.sku.sellPropertiesStr.startsWith("\"skuProps\":[{\"prop\":\"颜色\""));
    EXPECT_TRUE(r.sku.sellPropertiesStr.endsWith("]}]"));
    EXPECT_TRUE(r.sku.priceQty.startsWith("\"skuMap\":{\"银色\""));
    EXPECT_TRUE(r.sku.priceQty.endsWith("}}"));
    EXPECT_EQ(o.gallery, QStringList({"https://cbu01.alicdn.com/img/ibank/5003_1.jpg",
                                      "https://cbu01.alicdn.com/img/ibank/5003_2.jpg"}));
    EXPECT_EQ(o.skuPictures, QStringList({"https://cbu01.alicdn.com/img/ibank/5003_s1.jpg"}));
    // The custom-area address is the offer's img.1688.com desc script.
    EXPECT_EQ(o.customAreaUrl, "https://img.1688.com/desc/5003.js");
}

TEST(OfferParser, ShopAndListPages)
{
    // The shop address is scheme and host only, with no path.
    EXPECT_EQ(ShopAddressOfPage(AliFixtures::text("shop_home.htm")), "https://shop7788.1688.com");
    EXPECT_EQ(ShopAddressOfPage("<form target=\"_self\" action=\"https://shop1.1688.com/page/search.htm\">"),
              "https://shop1.1688.com");
    EXPECT_FALSE(IsShopAddress("http://a.b.com"));
    // A line address is reduced to http plus host; a 1688.cn host gives an empty string.
    EXPECT_EQ(ShopAddressOfLine("https://shop55.1688.com/page/x.htm"), "http://shop55.1688.com");
    EXPECT_EQ(ShopAddressOfLine("https://shop55.1688.cn/"), "");

    const ListPage p1 = ParseListPage(AliFixtures::text("offerlist_1.htm"));
    EXPECT_EQ(p1.current, 1);
    EXPECT_EQ(p1.total, 2);
    // The next link is made absolute on http and keeps its pageNum and sort parameters.
    EXPECT_EQ(p1.next, "http://shop7788.1688.com/page/offerlist.htm?pageNum=2&sortType=tradenumdown");
    // Only the offer list: the supplier box below it is not an item.
    ASSERT_EQ(p1.items.size(), 2);
    EXPECT_EQ(p1.items[1].url, "https://detail.1688.com/offer/5002.html");
    EXPECT_EQ(p1.items[1].title, "镀锌螺母 M6");
    const ListPage p2 = ParseListPage(AliFixtures::text("offerlist_2.htm"));
    EXPECT_EQ(p2.current, 2);
    EXPECT_TRUE(p2.next.isEmpty());

    const SearchPage s = ParseSearchPage(AliFixtures::text("search_1.htm"));
    EXPECT_EQ(s.total, 2);
    ASSERT_EQ(s.items.size(), 1);
    EXPECT_EQ(s.items[0].title, "不锈钢螺丝 M4");
    // With no beginPage, pageSize=20, tab=taoSearch and beginPage=N are appended; an existing
    // beginPage is replaced where it stands.
    EXPECT_EQ(SearchPageUrl("https://s.1688.com/x.htm?keywords=abc", 3),
              "https://s.1688.com/x.htm?keywords=abc&pageSize=20&tab=taoSearch&beginPage=3");
    EXPECT_EQ(SearchPageUrl("https://s.1688.com/x.htm?beginPage=1&k=a", 2), "https://s.1688.com/x.htm?beginPage=2&k=a");
}

TEST(OfferParser, Descriptions)
{
    // The offerDesc value comes out with its escaped quotes decoded.
    EXPECT_EQ(ServiceDescription("cb({\"offerDesc\":\"<p class=\\\"a\\\">说明</p>\",\"success\":true})"),
              "<p class=\"a\">说明</p>");
    // The answer is JSON: escapes come out decoded, whatever key follows.
    const struct {
        const char *answer;
        const char *desc;
    } answers[] = {
        {"cb({\"success\":true,\"offerDesc\":\"<img src=\\\"https:\\/\\/cbu01.alicdn.com\\/a.jpg\\\">\"})",
         "<img src=\"https://cbu01.alicdn.com/a.jpg\">"},
        {"jQuery1_2({\"offerDesc\":\"<p>\\u8BF4\\u660E \\\\ </p>\",\"success\":true});", "<p>说明 \\ </p>"},
        {"<html>not an answer</html>", ""},
    };
    for (const auto &a : answers)
        EXPECT_EQ(ServiceDescription(QString::fromUtf8(a.answer)), QString::fromUtf8(a.desc)) << a.answer;
    EXPECT_EQ(CustomAreaDescription("var offer_details={\"content\":\"<div>定制</div>\"};"), "<div>定制</div>");
    EXPECT_EQ(CustomAreaDescription("var desc='<b>区</b>';"), "<b>区</b>");
    // If the first description already contains the second it is returned unchanged; otherwise the
    // two are joined with <br>, and an empty side gives the other.
    EXPECT_EQ(JoinDescriptions("<p>a</p><div>b</div>", "<div>b</div>"), "<p>a</p><div>b</div>");
    EXPECT_EQ(JoinDescriptions("<p>a</p>", "<div>b</div>"), "<p>a</p><br><div>b</div>");
    EXPECT_EQ(JoinDescriptions("", "<div>b</div>"), "<div>b</div>");
    EXPECT_EQ(JoinDescriptions("<p>a</p>", ""), "<p>a</p>");
    // A blank description, or one holding the "slow down" text, is fetched through the browser
    // instead.
    EXPECT_TRUE(NeedsBrowserDescription(" "));
    EXPECT_TRUE(NeedsBrowserDescription("x 亲，慢慢来，请先坐下来喝口水！"));
    EXPECT_FALSE(NeedsBrowserDescription("<p>a</p>"));
    // The answer inside <pre> is unwrapped and cut to the markup, dropping the leading space and
    // the trailing " 0;\?".
    EXPECT_EQ(BrowserDescription("<pre>cb({\"offerDesc\":\" <p>浏览器</p> 0;\\?\",\"success\":true})</pre>"),
              "<p>浏览器</p>");
    // The id is the number in the offer path; the query string is ignored.
    EXPECT_EQ(TitleOnlyId("https://detail.1688.com/offer/5001.html?spm=1"), "5001");
}

TEST(OfferParser, FetchedPagesGiveAnOfferOrWhyNot)
{
    // Both helpers mark the answer as asked: one with text, the other with an HTTP-status failure
    // of 503.
    auto answer = [](const char *text) {
        OfferAnswer a;
        a.asked = true;
        a.text = QString::fromUtf8(text);
        return a;
    };
    auto failure = [](const char *text) {
        OfferAnswer a;
        a.asked = true;
        a.failed = {Web::ErrorKind::HttpStatus, QString::fromUtf8(text), 503};
        return a;
    };
    const OfferAnswer service = answer("cb({\"offerDesc\":\"<p>说明</p>\",\"success\":true})");
    const OfferAnswer emptyService = answer("cb({\"offerDesc\":\"\",\"success\":true})");
    const OfferAnswer custom = answer("var desc='<b>区</b>';");
    const OfferAnswer browser = answer("<pre>cb({\"offerDesc\":\"<p>浏览器</p>\",\"success\":true})</pre>");
    const OfferAnswer down = failure("HTTP/1.1 503");
    struct Case {
        const char *name;
        bool customAreaDesc;
        OfferAnswer service, customArea, browser;
        ParsedOffer::Outcome outcome;
        const char *text;  // the description, or the failure message
    };
    // The browser answer is only used for an empty service description with the custom-area option
    // on. A failed service fails the item unless the custom area or the browser supplies text, and
    // a failed browser after an empty service still gives a record with an empty description.
    const Case cases[] = {
        {"service", false, service, {}, {}, ParsedOffer::Record, "<p>说明</p>"},
        {"service down", false, down, {}, {}, ParsedOffer::Failed, "读取宝贝描述失败：HTTP/1.1 503"},
        {"custom area joined", true, service, custom, {}, ParsedOffer::Record, "<p>说明</p><br><b>区</b>"},
        {"service down, custom area read", true, down, custom, {}, ParsedOffer::Record, "<b>区</b>"},
        {"empty, the browser's", true, emptyService, {}, browser, ParsedOffer::Record, "<p>浏览器</p>"},
        {"empty, no browser either", true, emptyService, {}, down, ParsedOffer::Record, ""},
        {"service down, no browser either", true, down, {}, down, ParsedOffer::Failed, "读取宝贝描述失败：HTTP/1.1 503"},
    };
    // One OfferPages is reused, and only the three answers change between cases.
    OfferPages pages;
    pages.url = QStringLiteral("https://detail.1688.com/offer/5003.html");
    pages.page = AliFixtures::offerPage(AliFixtures::kOffers[2]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pages.service = c.service;
        pages.customArea = c.customArea;
        pages.browser = c.browser;
        const ParsedOffer p = ParseOfferPages(pages, false, c.customAreaDesc);
        ASSERT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.outcome == ParsedOffer::Record ? p.offer.record.description : p.message, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(ParseOfferPages(pages, false, false).offer.record.itemId, "5003");

    // The fetch names the description by the id the parse gives, a made-up one included.
    pages.page = QStringLiteral("<h1 class=\"d-title\">无编号</h1>");
    pages.readAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    // readAt 2026-01-02 03:04:05.006 gives "20260102030405006", which is also the id
    // ParseOfferPages puts in the record.
    EXPECT_EQ(OfferFileId(pages.page, pages.readAt), "20260102030405006");
    EXPECT_EQ(ParseOfferPages(pages, false, false).offer.record.itemId, "20260102030405006");

    pages.page = QStringLiteral("<html><body>该商品已下架</body></html>");
    EXPECT_FALSE(LooksLikeOffer(pages.page));
    const ParsedOffer none = ParseOfferPages(pages, false, false);
    // A page that is not an offer gives NoOffer and a message ending with the page's address.
    EXPECT_EQ(none.outcome, ParsedOffer::NoOffer);
    EXPECT_EQ(none.message, QStringLiteral("不是商品页面(没有商品编号、标题和价格)：") + pages.url);
}
