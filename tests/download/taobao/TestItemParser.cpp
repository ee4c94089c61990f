// The item page parser on saved Taobao and Tmall pages: every record field,
// the reader fallbacks that matter, skip rules, descriptions and broken pages.
#include "ItemFixtures.h"
#include "download/taobao/ItemPages.h"
#include "download/taobao/ItemParser.h"
#include "download/taobao/PageMarkers.h"
#include "web/HtmlToText.h"

#include <gtest/gtest.h>

using namespace Taobao;

TEST(ItemParser, TaobaoItemGivesEveryField)
{
    const QString page = itemFixture("taobao_sku.htm");
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(ReadItemId(page), "520000000001");
    EXPECT_EQ(ReadSellerNick(page), QStringLiteral("小明的店"));
    // The SKU data address is built from the item id with a fixed modules list.
    EXPECT_EQ(SkuDataUrl(page),
              "https://detailskip.taobao.com/json/sib.htm?itemId=520000000001&modules=price,promotion,dynStock");

    SkuParseResult sku;
    // The optional last argument receives the SKU parse. The record's sku must equal its texts,
    // and two value pictures are found.
    const App::ItemRecord r = ParseItemPage("520000000001", page, itemFixture("taobao_sku_data.json"), {}, &sku);
    EXPECT_EQ(r.resultCode, 0);
    EXPECT_EQ(r.errmsg, QStringLiteral("读取宝贝成功"));
    // Only the parser says so: a record nobody filled claims nothing.
    EXPECT_TRUE(App::ItemRecord().errmsg.isEmpty());
    EXPECT_EQ(r.title, QStringLiteral("夏季纯棉短袖T恤 男款"));
    EXPECT_EQ(r.sellingDesc, QStringLiteral("吸汗透气 四色可选"));
    EXPECT_EQ(r.category, 50000436);
    EXPECT_EQ(r.quantity, 13);          // SKU total stock replaces 300
    EXPECT_DOUBLE_EQ(r.price, 79.0);    // lowest SKU price replaces 99.00
    EXPECT_EQ(r.shippingOption, 1);
    // The description address comes out as http, with ?var=desc added.
    EXPECT_EQ(r.descurl, "http://desc.alicdn.com/i6/520000000001/desc.htm?var=desc");
    // Properties are name=value pairs, each ended by ';'. A repeated name (材质 three times) keeps
    // every value as its own entry.
    EXPECT_EQ(r.properties, QStringLiteral("品牌=优衣库;材质=纯棉;材质=精梳棉;材质=纯棉 精梳棉;CCC证书编号=CCC2016;"));
    EXPECT_EQ(r.prov, QStringLiteral("浙江"));
    EXPECT_EQ(r.city, QStringLiteral("杭州"));
    EXPECT_EQ(r.story, "{\"cat\":\"50000436\"}");
    EXPECT_EQ(r.sku, sku.texts);
    EXPECT_EQ(sku.pictures.size(), 2);

    // The last two arguments are false here, so the full gallery is read at original size, and
    // first is its first entry.
    const MainPictures pics = ReadMainPictures(page, QString(), false, false);
    EXPECT_EQ(pics.gallery, (QStringList{"http://img.alicdn.com/imgextra/i1/1/TB1main.jpg",
                                         "http://img.alicdn.com/imgextra/i2/1/TB1back.jpg",
                                         "http://img.alicdn.com/imgextra/i3/1/TB1side.jpg"}));
    EXPECT_EQ(pics.first, pics.gallery.first());

    // The tagged form carries the same values in the fixed order.
    const QString tagged = r.toTagged();
    EXPECT_TRUE(tagged.startsWith(QStringLiteral("<resultcode>0</resultcode><errmsg>读取宝贝成功</errmsg>"
                                                 "<category>50000436</category><quantity>13</quantity>")));
    // In the tagged form the price is written with two decimals.
    EXPECT_TRUE(tagged.contains("<price>79.00</price>"));
    // Reading the tagged form back must restore the SKU, property and location fields unchanged.
    const App::ItemRecord back = App::ItemRecord::fromTagged(tagged);
    EXPECT_EQ(back.sku, r.sku);
    EXPECT_EQ(back.properties, r.properties);
    EXPECT_EQ(back.city, r.city);
}

TEST(ItemParser, TmallItemGivesEveryField)
{
    const QString page = itemFixture("tmall.htm");
    EXPECT_EQ(ReadItemId(page), "610000000002");
    EXPECT_EQ(ReadSellerNick(page), QStringLiteral("北极熊旗舰店"));
    // Tmall items take their SKU data from mdskip.taobao.com with only the item id.
    EXPECT_EQ(SkuDataUrl(page), "https://mdskip.taobao.com/core/initItemDetail.htm?itemId=610000000002");

    const App::ItemRecord r = ParseItemPage("610000000002", page, itemFixture("tmall_sku_data.json"), {});
    EXPECT_EQ(r.title, QStringLiteral("北极熊 冬季加厚羽绒服"));
    EXPECT_EQ(r.sellingDesc, QStringLiteral("90%白鸭绒 轻薄保暖"));
    EXPECT_EQ(r.category, 50008899);
    EXPECT_EQ(r.quantity, 27);
    EXPECT_DOUBLE_EQ(r.price, 499.0);
    EXPECT_EQ(r.shippingOption, 2);     // "快递: 0.00" in the SKU data
    EXPECT_EQ(r.prov, QStringLiteral("广东"));
    EXPECT_EQ(r.city, QStringLiteral("广州"));
    EXPECT_EQ(r.descurl, "http://desc.alicdn.com/i7/610000000002/desc.htm?var=desc");
    // The duplicate 品牌 entry is kept as well.
    EXPECT_EQ(r.properties, QStringLiteral("品牌=北极熊;品牌=北极熊;填充物=白鸭绒;"));
}

TEST(ItemParser, ReaderFallbacks)
{
    const QString longTitle(70, u'长');
    // A 70-character hidden title loses to the header's h3 text.
    EXPECT_EQ(ReadTitle("<input type=\"hidden\" name=\"title\" value=\"" + longTitle
                        + "\" /><div class=\"tb-detail-hd\"><h3>头部标题</h3></div>"),
              QStringLiteral("头部标题"));
    EXPECT_EQ(ReadTitle(QStringLiteral("<h3 class=\"tb-main-title\" data-title=\"代购标题\">")),
              QStringLiteral("代购标题"));
    // For a price range the lower bound 12 is taken. Text that is not a number gives 0.
    EXPECT_DOUBLE_EQ(ReadPrice("<strong id=\"J_StrPrice\" >12.00 - 18.00</strong>"), 12.0);
    EXPECT_DOUBLE_EQ(ReadPrice("<strong id=\"J_StrPrice\" >面议</strong>"), 0.0);
    // With no stock figure on the page the quantity is 999.
    EXPECT_EQ(ReadQuantity("<html></html>"), 999);
    // The catId value 77 is taken rather than the long number after category=item_.
    EXPECT_EQ(ReadCategoryId("category=item_1234567890123&x catId=\"77\""), 77);
    // Shipping option 2 comes from 免运费 in the page or postageFree true in the SKU data. Otherwise
    // it is 1.
    EXPECT_EQ(ReadShippingOption("<p>免运费</p>", QString()), 2);
    EXPECT_EQ(ReadShippingOption("x", "{\"postageFree\":true}"), 2);
    EXPECT_EQ(ReadShippingOption("x", "{}"), 1);

    struct Case {
        const char *sendCity;
        QString prov;
        QString city;
    };
    const Case cases[] = {
        {"上海", QStringLiteral("上海"), QStringLiteral("上海")},
        {"黑龙江哈尔滨", QStringLiteral("黑龙江"), QStringLiteral("哈尔滨")},
        {"浙江杭州市", QStringLiteral("浙江"), QStringLiteral("杭州")},
        {"\\u6c5f\\u82cf\\u5357\\u4eac", QStringLiteral("江苏"), QStringLiteral("南京")},
        {"", QStringLiteral("北京"), QStringLiteral("北京")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sendCity);
        // The page is empty, so only the sendCity in the JSON decides.
        const Location l = ReadLocation("<html></html>", "{\"sendCity\":\"" + QString::fromUtf8(c.sendCity) + "\"}");
        EXPECT_EQ(l.prov, c.prov);
        EXPECT_EQ(l.city, c.city);
    }
}

TEST(ItemParser, PictureOptions)
{
    const QString page = itemFixture("no_sku.htm");
    const MainPictures plain = ReadMainPictures(page, QString(), false, false);
    EXPECT_EQ(plain.gallery, (QStringList{"http://img.alicdn.com/imgextra/i1/4/TB1cup.jpg",
                                          "http://img.alicdn.com/imgextra/i1/4/TB1lid.jpg"}));
    const MainPictures resized = ReadMainPictures(page, QString(), false, true);
    // With the fourth argument true, each gallery address gets _600x600.jpg appended.
    EXPECT_EQ(resized.gallery.value(1), "http://img.alicdn.com/imgextra/i1/4/TB1lid.jpg_600x600.jpg");
    const MainPictures one = ReadMainPictures(page, QString(), true, false);
    // With the third argument true, no gallery is read, but first is still set.
    EXPECT_TRUE(one.gallery.isEmpty());
    EXPECT_EQ(one.first, "http://img.alicdn.com/imgextra/i1/4/TB1cup.jpg");
    // The list page's picture wins over the page's booth picture.
    EXPECT_EQ(ReadMainPictures("<html></html>", "//img.alicdn.com/x.jpg_80x80.jpg", false, false).first,
              "http://img.alicdn.com/x.jpg");
}

TEST(ItemParser, SkipRules)
{
    ItemParseOptions noSku;
    noSku.NoSKUItem = true;
    // A NoSKUItem skip gives result code 3, and its tagged form is cut down to the code, the
    // message and an empty title.
    const App::ItemRecord skipped = ParseItemPage("1", itemFixture("taobao_sku.htm"), QString(), noSku);
    EXPECT_EQ(skipped.resultCode, 3);
    EXPECT_EQ(skipped.toTagged(),
              QStringLiteral("<resultcode>3</resultcode><errmsg>此宝贝有销售属性!</errmsg><title></title>"));
    EXPECT_EQ(ParseItemPage("1", itemFixture("no_sku.htm"), QString(), noSku).resultCode, 0);

    ItemParseOptions freeOnly;
    freeOnly.OnlyFreeShipping = true;
    // A free-shipping skip still fills the title. The inline-description fixture passes the same
    // rule with code 0.
    const App::ItemRecord paid = ParseItemPage("1", itemFixture("no_sku.htm"), QString(), freeOnly);
    EXPECT_EQ(paid.resultCode, 3);
    EXPECT_EQ(paid.errmsg, QStringLiteral("非包邮宝贝!"));
    EXPECT_EQ(paid.title, QStringLiteral("不锈钢保温杯 500ml"));
    EXPECT_EQ(ParseItemPage("1", itemFixture("inline_desc.htm"), QString(), freeOnly).resultCode, 0);
}

TEST(ItemParser, DescriptionAddressesAndInlineDescriptions)
{
    // ReadDescUrl returns either an address or the inline HTML itself; IsDescriptionAddress tells
    // the two apart.
    EXPECT_TRUE(IsDescriptionAddress(ReadDescUrl(itemFixture("no_sku.htm"))));
    const QString inlineDesc = ReadDescUrl(itemFixture("inline_desc.htm"));
    EXPECT_FALSE(IsDescriptionAddress(inlineDesc));
    EXPECT_TRUE(inlineDesc.startsWith(QStringLiteral("<p>景德镇手工</p>")));
    // A descPath address is made http. Between the hotel detail markers, only the HTML between the
    // two comments is taken.
    EXPECT_EQ(ReadDescUrl("\"descPath\":\"//desc.alicdn.com/d/1.htm\""), "http://desc.alicdn.com/d/1.htm");
    EXPECT_EQ(ReadDescUrl("<!-- 酒店详情 --><p>房间</p><!-- 评价详情 start -->"), "<p>房间</p>");

    // The description script becomes clean HTML: links absolute and http,
    // recommendation blocks gone, the script's quote and semicolon dropped.
    const QString fromScript = DescriptionFromScript(itemFixture("taobao_desc.js").trimmed());
    const QString finished = FinishDescription(fromScript, true, true, QStringLiteral("标题"));
    EXPECT_EQ(finished, QStringLiteral("<p>纯棉面料，<b>舒适</b></p>"
                                       "<img src=\"http://img.alicdn.com/imgextra/i1/1/TB1d1.jpg\" />"
                                       "<img src=\"http://img.alicdn.com/imgextra/i1/1/TB1d2.jpg\" />"));
    // Inline description: single-quoted protocol-relative picture, no
    // recommendation, and with under six characters of text the title appended.
    EXPECT_EQ(FinishDescription(inlineDesc, true, true, QStringLiteral("标题")),
              QStringLiteral("<p>景德镇手工</p><img src='http://img.alicdn.com/imgextra/i4/1/TB1cup.jpg'>"
                             "\r\n<br><br>标题"));
    // Without text the title is appended; with AutoDelRecommend off the block stays.
    EXPECT_EQ(FinishDescription("<img src=\"x.jpg\">'", false, true, QStringLiteral("保温杯")),
              QStringLiteral("<img src=\"x.jpg\">\r\n<br><br>保温杯"));
    EXPECT_TRUE(FinishDescription(inlineDesc, false, false, QString()).contains("recommend_start"));
}

TEST(ItemParser, MobileDescriptionAndCustomAreas)
{
    const QString answer = itemFixture("wireless.json");
    // Only the JSON answer counts as a mobile description; an HTML page does not.
    EXPECT_TRUE(HasWirelessDesc(answer));
    EXPECT_FALSE(HasWirelessDesc("<html>item</html>"));
    EXPECT_EQ(WirelessDescFromAnswer(answer),
              QStringLiteral("<shortDesc>纯棉 透气</shortDesc><img>http://img.alicdn.com/imgextra/m1.jpg</img>"
                             "<txt>纯棉面料</txt>"));

    // Escapes in the answer come out decoded: a quote, a slash, any character.
    struct Answer {
        const char *what;
        QString answer;
        QString desc;
    };
    // Summary lines are joined by a space. A callback wrapper is accepted. Empty pages yield only
    // the shortDesc element.
    const Answer answers[] = {
        {"escaped slashes and quotes",
         QStringLiteral("{\"data\":{\"wdescContent\":{\"pages\":[\"<img>\\/\\/img.alicdn.com\\/m2.jpg</img>\","
                        "\"<txt>\\\"\\u7EAF\\u68C9\\\"</txt>\"],\"summary\":[\"\\u900F\\u6C14\"]}}}"),
         QStringLiteral("<shortDesc>透气</shortDesc><img>http://img.alicdn.com/m2.jpg</img><txt>\"纯棉\"</txt>")},
        {"callback, two summary lines",
         QStringLiteral("mtopjsonp1({\"data\":{\"wdescContent\":{\"pages\":[],\"summary\":[\"a\",\"b\"]}}})"),
         QStringLiteral("<shortDesc>a b</shortDesc>")},
    };
    for (const Answer &a : answers)
        EXPECT_EQ(WirelessDescFromAnswer(a.answer), a.desc) << a.what;

    // Three addresses in one page: the async_dc api, the asyn.htm p= value, and fetchDcUrl. Each
    // protocol-relative address is returned as http.
    const QString page = QStringLiteral(
        "Hub.config.set('async_dc', { api: '//tds.alicdn.com/dc/1.htm?id=5' });"
        "var u = '//tds.alicdn.com/asyn.htm?p=abc123'; \"fetchDcUrl\":\"//tds.alicdn.com/fetch.htm\"");
    EXPECT_EQ(CustomAreaUrl(page), "http://tds.alicdn.com/dc/1.htm?id=5");
    EXPECT_EQ(AsyncAreaParam(page), "abc123");
    EXPECT_EQ(BottomRightUrl(page), "http://tds.alicdn.com/fetch.htm");
    // The area runs from the tag closing after the marker up to the script. Escaped quotes are
    // decoded, \r\n and \t are removed, and lazyload replaces src.
    EXPECT_EQ(CustomAreaFromAnswer(QStringLiteral(
                  "x data-title=\\\"自定义内容区\\\"  ><p>\\r\\n自定义\\t</p><img src=\\\"a.gif\\\" "
                  "data-ks-lazyload=\\\"b.jpg\\\"><script type=\\\"text/javascript\\\">")),
              QStringLiteral("<p>自定义</p><img src=\"b.jpg\" data-ks-lazyload=\"b.jpg\">"));
    // The async area starts right after the escaped marker text, so the quote and bracket that
    // follow it stay in the result.
    EXPECT_EQ(AsyncAreaFromAnswer(QStringLiteral("\\u81EA\\u5B9A\\u4E49\\u5185\\u5BB9\\u533A\\\">\\u597D<script type=")),
              QStringLiteral("\">好"));
}

TEST(ItemParser, BrokenPagesNeverThrowAndAreRecognised)
{
    // A page with only a title still counts as an item page. Every other field falls back to zero
    // or empty, with result code 0.
    const QString sparse = itemFixture("sparse.htm");
    EXPECT_TRUE(LooksLikeItemPage(sparse));
    const App::ItemRecord r = ParseItemPage(QString(), sparse, QString(), {});
    EXPECT_EQ(r.resultCode, 0);
    EXPECT_EQ(r.title, QStringLiteral("只剩标题的宝贝"));
    EXPECT_EQ(r.price, 0.0);
    EXPECT_EQ(r.category, 0);
    EXPECT_EQ(r.properties, "");
    EXPECT_EQ(r.descurl, "");
    EXPECT_EQ(r.sku, App::SkuTexts{});

    EXPECT_FALSE(LooksLikeItemPage(itemFixture("not_item.htm")));
    EXPECT_FALSE(LooksLikeItemPage(QString()));
    // Truncated halves of real pages parse without crashing.
    const QString full = itemFixture("taobao_sku.htm");
    // Both the page and its SKU data are cut every 97 characters, from empty upward. Nothing is
    // asserted: each call must simply return.
    for (qsizetype cut = 0; cut < full.size(); cut += 97)
        ParseItemPage("1", full.left(cut), itemFixture("taobao_sku_data.json").left(cut), {});
}

TEST(ItemParser, VisibleTextShortcutAgreesWithRendering)
{
    const QString cases[] = {
        QStringLiteral("<p>纯棉面料舒适</p>"),
        QStringLiteral("<img src=\"a.jpg\"><!-- 很多很多的注释文字 -->"),
        QStringLiteral("<style>.a{color:red;background:blue}</style><p>短</p>"),
        QStringLiteral("<script>var abcdefgh = 1;</script>"),
        QStringLiteral("&amp;&amp;&amp;&amp;&amp;&amp;&amp;"),
        QStringLiteral("<p>ab</p><p>cdef</p>"),
        QStringLiteral("<a href=\"x\">abc</a>de"),
    };
    // Only one direction is checked. A true answer from HasVisibleText must match at least 6
    // rendered characters, while a false answer is not compared with rendering.
    for (const QString &html : cases) {
        SCOPED_TRACE(html.toStdString());
        // Whenever the shortcut is sure, rendering agrees.
        if (HasVisibleText(html, 6))
            EXPECT_GE(Web::HtmlToText(html).size(), 6);
    }
    EXPECT_TRUE(HasVisibleText(QStringLiteral("<p>纯棉面料舒适</p>"), 6));
    EXPECT_FALSE(HasVisibleText(QStringLiteral("<style>.abcdefgh{}</style>"), 6));
}

TEST(ItemParser, PageSearchFindsWhatIndexOfFinds)
{
    // Long pages take the skip-table search; characters sharing a low byte
    // (U+4E0A and U+000A, '0' and U+0130) must not make it skip a match.
    QString page;
    // Rows are added until the page passes 6000 characters, long enough to take the skip-table
    // path.
    for (int i = 0; page.size() < 6000; ++i)
        page += QStringLiteral("<li>上\n%1 \u0130</li>").arg(i);
    // The needles include a match at the very start and at the very end of the page, text that is
    // absent, and a two-character needle.
    const QString needles[] = {QStringLiteral("</li><li>上\n4"), QStringLiteral("上\n99 \u0130"),
                               QStringLiteral("\n0 \u0130</li>"), QStringLiteral("免运费"),
                               page.right(7), page.left(5), QStringLiteral("ab")};
    for (const QString &n : needles) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(Markers::findExact(page, n), page.indexOf(n));
    }
}

TEST(ItemParser, FetchedPagesGiveARecordASkipOrNoItem)
{
    ItemPages pages;
    pages.itemUrl = QStringLiteral("https://item.taobao.com/item.htm?id=540000000004");
    pages.page = itemFixture("no_sku.htm");
    pages.itemId = QStringLiteral("540000000004");
    pages.wirelessDesc = QStringLiteral("<txt>保温</txt>");
    pages.description = QStringLiteral("<p>保温杯</p>");

    ItemShape shape;
    // With a default shape, the fetched description and mobile description go into the record
    // unchanged.
    ParsedItem p = ParseItem(pages, shape);
    ASSERT_EQ(p.outcome, ParsedItem::Record);
    EXPECT_EQ(p.itemId, "540000000004");
    EXPECT_EQ(p.record.title, QStringLiteral("不锈钢保温杯 500ml"));
    EXPECT_EQ(p.record.description, QStringLiteral("<p>保温杯</p>"));
    EXPECT_EQ(p.record.wirelessDesc, pages.wirelessDesc);
    shape.descAddTitle = true;
    EXPECT_TRUE(ParseItem(pages, shape).record.description.contains(QStringLiteral("不锈钢保温杯 500ml")));
    shape.titleAndAddress = true;
    // In title-and-address mode the description is just the title, CRLF, and the item address.
    EXPECT_EQ(ParseItem(pages, shape).record.description, QStringLiteral("不锈钢保温杯 500ml\r\n") + pages.itemUrl);

    // A skip the SKU data decides names the item; one the page alone decides does not.
    shape = ItemShape();
    shape.parse.OnlyFreeShipping = true;
    // The free-shipping skip keeps the item id and title. SkippedBySkuData is true with empty SKU
    // data and false once postageFree is true.
    p = ParseItem(pages, shape);
    EXPECT_EQ(p.outcome, ParsedItem::Skipped);
    EXPECT_EQ(p.message, QStringLiteral("非包邮宝贝!"));
    EXPECT_EQ(p.itemId, "540000000004");
    EXPECT_EQ(p.record.title, QStringLiteral("不锈钢保温杯 500ml"));
    EXPECT_TRUE(SkippedBySkuData(pages.page, QString(), shape.parse));
    EXPECT_FALSE(SkippedBySkuData(pages.page, QStringLiteral("{\"postageFree\":true}"), shape.parse));

    shape = ItemShape();
    shape.parse.NoSKUItem = true;
    pages.page = itemFixture("taobao_sku.htm");
    // A skip decided from the page alone leaves the item id empty.
    p = ParseItem(pages, shape);
    EXPECT_EQ(p.outcome, ParsedItem::Skipped);
    EXPECT_EQ(p.message, QStringLiteral("此宝贝有销售属性!"));
    EXPECT_TRUE(p.itemId.isEmpty());
    EXPECT_TRUE(SkippedByPage(pages.page, shape.parse));

    // No item page: the fetch found no id and read nothing more.
    EXPECT_TRUE(ItemIdForFetch(itemFixture("not_item.htm")).isEmpty());
    pages.itemId.clear();
    // When the fetch found no id, the outcome is NotItemPage, and the message ends with the item
    // address.
    p = ParseItem(pages, shape);
    EXPECT_EQ(p.outcome, ParsedItem::NotItemPage);
    EXPECT_EQ(p.message, QStringLiteral("不是宝贝页面(没有宝贝编号、标题和价格)：") + pages.itemUrl);
}
