// The JD pages as text: list entries of every list shape, pagers, the shop's
// search redirect and module address, the item parse and the style inlining.
#include "JdFixtures.h"
#include "download/markets/jd/InlineStyles.h"
#include "download/markets/jd/ItemParser.h"
#include "download/markets/jd/ListParser.h"

#include <gtest/gtest.h>

using namespace Jd;

// Each case feeds a fixture or an inline snippet through ListEntries and compares the collected
// urls and titles in order, so a missing, extra or reordered entry fails both comparisons. An
// empty pair of lists means no element in the snippet was taken for an item.
TEST(JdListParser, EntriesOfEveryListShape)
{
    // The base for relative links: the "/7.html" href in the focus-area case is expected to
    // resolve against this host.
    const QString page = QStringLiteral("https://list.jd.com/list.html?cat=670");
    struct Case {
        const char *name;
        QString html;
        QStringList urls;
        QStringList titles;
    };
    // In the last case neither element yields an item: one href is empty, and the other is a
    // "javascript:;" link whose itemid is only the "{sku}" template.
    const Case cases[] = {
        {"category list", JdFixtures::text("list_1.htm"),
         // "#comment" goes; a "{sku}" template is no item; an item id stands in for a script link.
         {"https://item.jd.com/200001.html", "https://item.jd.com/200002.html"},
         {"不锈钢保温杯 500ml", "真空保温壶 1L"}},
        {"shop module", JdFixtures::text("module_1.htm"),
         {"https://item.jd.com/200001.html", "https://item.jd.com/200002.html"},
         {"不锈钢保温杯 500ml", "真空保温壶 1L"}},
        {"search results up to the hidden part", JdFixtures::text("search_1.htm"), {"https://item.jd.com/200002.html"},
         {"真空保温壶 1L"}},
        {"sku items with a focus area",
         "<li data-sku=\"7\"><a href=\"/7.html\">七号</a><div class=\"p-focus\"></div></li>"
         "<li data-sku=\"8\"><a href=\"/{sku}.html\">模板</a><div class=\"p-focus\"></div></li>",
         {"https://list.jd.com/7.html"}, {"七号"}},
        {"plain sku items", "<ul><li data-sku=\"9\"><a href=\"https://item.jd.com/9.html\" target=\"_blank\">九号</a></li></ul>",
         {"https://item.jd.com/9.html"}, {"九号"}},
        {"empty and script links without an item", "<li data-sku=\"1\"><a href=\"\">x</a></li><li data-sku=\"2\"><a href=\"javascript:;\" itemid=\"{sku}\">y</a></li>",
         {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList urls, titles;
        // The entries are flattened into two lists of the same length, so one EXPECT_EQ checks
        // both the count and the order.
        for (const ListEntry &e : ListEntries(c.html, page)) {
            urls << e.url;
            titles << e.title;
        }
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(titles, c.titles);
    }
}

// ParsePager reports the current page, the total and the next address. An empty next tells the
// caller that no further page is linked.
TEST(JdListParser, Pagers)
{
    // The first category page links onward, and the next address is the category address with
    // "&page=2" appended.
    const Pager first = ParsePager(JdFixtures::text("list_1.htm"), JdFixtures::kCategory);
    EXPECT_EQ(first.current, 1);
    EXPECT_EQ(first.next, "https://list.jd.com/list.html?cat=670&page=2");
    // The second list page has no further link, so next stays empty even though its own address
    // already carries a page parameter.
    const Pager last = ParsePager(JdFixtures::text("list_2.htm"), JdFixtures::kCategory + "&page=2");
    EXPECT_EQ(last.current, 2);
    EXPECT_EQ(last.next, "");
    // The search fixture has a total of 2 but no next link. That gap is why SearchPageAddress
    // exists to build the address of a later page.
    const Pager search = ParsePager(JdFixtures::text("search_1.htm"), JdFixtures::kSearch);
    EXPECT_EQ(search.current, 1);
    EXPECT_EQ(search.total, 2);
    EXPECT_EQ(search.next, "");
    // A bare "pagin" block with "<i>3</i>/7" gives the total 7 but leaves current at 0, so the
    // current page is not read from this form.
    const Pager pagin = ParsePager("<div class=\"pagin pagin-m\" id=\"top_pagi\"><span><i>3</i>/7</span></div>", {});
    EXPECT_EQ(pagin.total, 7);
    EXPECT_EQ(pagin.current, 0);

    // Page 3 of 5 of a search without a next link goes on with page 4.
    EXPECT_EQ(SearchPageAddress("https://search.jd.com/Search?keyword=a&page=3&s=1", 4),
              "https://search.jd.com/Search?keyword=a&page=4&s=1");
    // Without a page parameter, "&page=N" is appended at the end.
    EXPECT_EQ(SearchPageAddress("https://search.jd.com/Search?keyword=a", 2), "https://search.jd.com/Search?keyword=a&page=2");
    // "subpage=3" is not taken for the page parameter. It stays as it is, and a real page
    // parameter is appended after it.
    EXPECT_EQ(SearchPageAddress("https://search.jd.com/Search?keyword=a&subpage=3", 2),
              "https://search.jd.com/Search?keyword=a&subpage=3&page=2");
    // PageOfAddress reads the number of the page parameter, here 3.
    EXPECT_EQ(PageOfAddress("https://search.jd.com/Search?keyword=a&page=3"), 3);
    EXPECT_TRUE(IsSearchAddress(JdFixtures::kSearch));
    EXPECT_FALSE(IsSearchAddress(JdFixtures::kCategory));
}

// SearchRedirect finds the shop's advanced search address in the home page. RedirectWanted decides
// whether to follow it, WithKeyword carries a keyword over, and RendersByModule and ModuleAddress
// handle search pages that fill in their list through a module request.
TEST(JdListParser, ShopSearchRedirectAndModule)
{
    const QString home = JdFixtures::text("shop_home.htm");
    const QString redirect = SearchRedirect(home, JdFixtures::kShop);
    EXPECT_EQ(redirect, "https://mall.jd.com/advance_search-1000-2000-3000-0-0-0-1-1-60.html");
    // The "advance_search" address is followed only when the flag is true, while the "view_search"
    // address below is followed even when it is false.
    EXPECT_TRUE(RedirectWanted(redirect, true));
    EXPECT_FALSE(RedirectWanted(redirect, false));
    EXPECT_TRUE(RedirectWanted("https://mall.jd.com/view_search-1-2.html", false));
    // Only the keyword parameter of the second address is carried over, and "x=1" is dropped.
    // Without a keyword, as with kShop, the redirect comes back unchanged.
    EXPECT_EQ(WithKeyword(redirect, "https://mall.jd.com/index-1000.html?keyword=%E6%9D%AF&x=1"), redirect + "?keyword=%E6%9D%AF");
    EXPECT_EQ(WithKeyword(redirect, JdFixtures::kShop), redirect);

    const QString search = JdFixtures::text("shop_search.htm");
    EXPECT_TRUE(RendersByModule(search));
    EXPECT_FALSE(RendersByModule(JdFixtures::text("module_1.htm")));
    // The module address is the mall host followed by the fixture's module query for page 2.
    EXPECT_EQ(ModuleAddress(search, 2), "https://mall.jd.com" + JdFixtures::kModuleQuery.arg(2));
    // The id is the item address's file name without ".html".
    EXPECT_EQ(TitleOnlyId("https://item.jd.com/200001.html"), "200001");
}

namespace {

// Wraps one page as the item page of a fixed address and a fixed read time. When a page has no id,
// the "product name link" case expects this time as the id, written as year, month, day, hour,
// minute, second and milliseconds with no separators.
ItemPages pagesOf(const QString &page)
{
    ItemPages p;
    p.url = QStringLiteral("https://item.jd.com/200001.html");
    p.page = page;
    p.readAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    return p;
}

// A reply that was asked for and answered. Its failed member stays at the default, so
// ParseItemPages reads the text.
ItemAnswer answer(const QString &text)
{
    ItemAnswer a;
    a.asked = true;
    a.text = text;
    return a;
}

// The names in order, so that the whole list can be compared at once.
QStringList pictureNames(const ParsedItem &p)
{
    QStringList names;
    for (const ItemPicture &pic : p.pictures)
        names << pic.name;
    return names;
}

} // namespace

TEST(JdItemParser, ItemWithPriceAndDescriptionAnswers)
{
    const JdFixtures::Item &item = JdFixtures::kItems[0];
    ItemPages pages = pagesOf(JdFixtures::itemPage(item));
    // The answer carries both "p" and "m", and the record below expects the "p" value, 89.
    pages.price = answer("cnp([{\"id\":\"J_200001\",\"p\":\"89.00\",\"m\":\"99.00\"}]);");
    pages.description = answer(JdFixtures::text("desc.js").replace("{id}", "200001").replace("{title}", "杯"));
    // Both service addresses are built from the id 200001. The price service prefixes it with "J_"
    // in skuid.
    EXPECT_EQ(DescriptionAddress(pages.page, pages.url), "https://dx.3.cn/desc/200001?cdn=2&callback=showdesc");
    EXPECT_EQ(PriceServiceUrl("200001"), "https://p.3.cn/prices/get?skuid=J_200001&type=1&area=1_72_4137&callback=cnp");

    // Empty options: the pictures below land in the n12 folder, which is also what PictureFolder
    // gives for an empty name.
    const ParsedItem p = ParseItemPages(pages, {});
    ASSERT_EQ(p.outcome, ParsedItem::Record);
    const App::ItemRecord &r = p.record;
    EXPECT_EQ(r.itemId, "200001");
    EXPECT_EQ(r.itemUrl, pages.url);
    EXPECT_EQ(r.title, "不锈钢保温杯 500ml");
    EXPECT_EQ(r.auctionType, "b");
    EXPECT_DOUBLE_EQ(r.price, 89.0);
    EXPECT_EQ(r.quantity, 599);
    EXPECT_EQ(r.category, 0);
    EXPECT_EQ(r.shippingOption, 2);
    EXPECT_EQ(r.pictUrl, "https://img10.360buyimg.com/n12/jfs/t1/200001/main.jpg");
    EXPECT_EQ(r.localPic, "200001.jpg");
    // picList names only the gallery pictures, _1 and _2. The main picture goes to localPic as
    // "200001.jpg", while pictures holds all three with the main one at index 0.
    EXPECT_EQ(r.picList, "200001_1.jpg;200001_2.jpg;");
    ASSERT_EQ(p.pictures.size(), 3);
    // The n5 gallery picture in the n12 folder, the thumbnail one full size.
    EXPECT_EQ(p.pictures[1].url, "https://img10.360buyimg.com/n12/jfs/t1/200001/a1.jpg");
    EXPECT_EQ(p.pictures[2].url, "https://img10.360buyimg.com/jfs/t1/200001/a2.jpg");
    // The description answer's content with its sheet emptied and its class rule written into a
    // style attribute, followed by the page's own paragraph from the template.
    EXPECT_EQ(r.description, "<style></style><div style=\"color:red; font-family:'Microsoft YaHei'\">"
                             "<img src=\"http://img30.360buyimg.com/desc/200001.jpg\"></div>\n<p style=\"color:red;\">杯</p>");
    EXPECT_TRUE(p.notes.isEmpty());
}

TEST(JdItemParser, AnswersThatFailedOrSayNothing)
{
    const QString html = JdFixtures::itemPage(JdFixtures::kItems[1]);
    ItemPages pages = pagesOf(html);
    pages.price.asked = true;
    // Both replies were asked for but failed, one with an HTTP status and one with a timeout. The
    // parse still yields a record: price 0 and the page's own description.
    pages.price.failed = {Web::ErrorKind::HttpStatus, "HTTP/1.1 503"};
    pages.description.asked = true;
    pages.description.failed = {Web::ErrorKind::Timeout, "超时"};
    ParsedItem p = ParseItemPages(pages, {});
    EXPECT_DOUBLE_EQ(p.record.price, 0);
    EXPECT_EQ(p.record.shippingOption, 1);
    // The page's own description stays.
    EXPECT_EQ(p.record.description, "页面上的描述 200002");

    // An item without a price is priced 0; an answer without content keeps the page's.
    pages.price = answer("cnp([{\"id\":\"J_200002\",\"p\":\"-1.00\"}]);");
    // A description answer with a "date" field but no "content" field.
    pages.description = answer("showdesc({\"date\":1})");
    p = ParseItemPages(pages, {});
    EXPECT_DOUBLE_EQ(p.record.price, 0);
    EXPECT_EQ(p.record.description, "页面上的描述 200002");
    // The escapes of an answer that is no JSON; JSON is read as JSON.
    EXPECT_EQ(DescriptionOfAnswer("showdesc({\"content\":\"<p class=\\\"a\\\">1\\n2</p>\",\"date\":x})"), "<p class=\"a\">12</p>");
    EXPECT_EQ(DescriptionOfAnswer("showdesc({\"content\":\"<p>\\u676f\\/</p>\",\"date\":1})"), "<p>杯/</p>");
}

TEST(JdItemParser, GalleryPicturesAndTheirNames)
{
    QString gallery;
    // Eight gallery thumbnails, all in the n5 folder, on a page whose script gives the id 42.
    for (int n = 1; n <= 8; ++n)
        gallery += QStringLiteral("<li><img src=\"//img10.360buyimg.com/n5/jfs/g%1.jpg\"></li>").arg(n);
    const QString page = QStringLiteral("<div class=\"sku-name\">八图</div><script>skuid: 42,</script>"
                                        "<div id=\"spec-list\" class=\"spec-items\"><ul>") + gallery + "</ul></div>";

    // Eight are fetched, five are listed; the n5 folder becomes the chosen one.
    ParsedItem p = ParseItemPages(pagesOf(page), {QStringLiteral("n1"), false, true});
    // All eight are downloaded and named 42_1 to 42_8, while picList stops at the fifth name.
    EXPECT_EQ(p.pictures.size(), 8);
    EXPECT_EQ(p.pictures[7].url, "https://img10.360buyimg.com/n1/jfs/g8.jpg");
    EXPECT_EQ(p.pictures[7].name, "42_8.jpg");
    EXPECT_EQ(p.record.picList, "42_1.jpg;42_2.jpg;42_3.jpg;42_4.jpg;42_5.jpg;");
    EXPECT_EQ(p.record.localPic, "");   // the page names no main picture

    // Only the first picture, and the item is still one.
    p = ParseItemPages(pagesOf(page), {QStringLiteral("n12"), true, true});
    // Setting the second option field keeps only the first gallery picture, and the outcome is
    // still Record.
    ASSERT_EQ(p.outcome, ParsedItem::Record);
    EXPECT_EQ(pictureNames(p), QStringList({"42_1.jpg"}));
    EXPECT_EQ(p.record.picList, "42_1.jpg;");

    // An id from the page names files only through the safe form, in the
    // row's picture columns as on disk; the row keeps the id whole.
    const QString hostile = QStringLiteral("<div class=\"sku-name\">坏</div><script>skuid: ../../x,src: 'jfs/m.jpg'</script>"
                                           "<div class=\"spec-items\"><ul><li><img src='//img10.360buyimg.com/n5/a.jpg'></li></ul>");
    // The id "../../x" comes from the page's script. itemId keeps it unchanged, and each picture
    // name is then checked to contain no '/'.
    p = ParseItemPages(pagesOf(hostile), {});
    EXPECT_EQ(p.record.itemId, "../../x");
    for (const QString &name : pictureNames(p))
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
    // picList and localPic use exactly the names in pictures, so the row names the same files that
    // are written.
    EXPECT_EQ(p.record.picList, p.pictures[1].name + ";");
    EXPECT_EQ(p.record.localPic, p.pictures[0].name);

    // A user's picture folder that is no plain name is not put into addresses.
    EXPECT_EQ(PictureFolder(" n5 "), "n5");
    // PictureFolder trims spaces. A value with a path part, or an empty value, falls back to
    // "n12".
    EXPECT_EQ(PictureFolder("../n5"), "n12");
    EXPECT_EQ(PictureFolder(""), "n12");
}

// Each page lacks the usual id or title markers, so the parser must take them from a later source
// or give up.
TEST(JdItemParser, IdAndTitleFallbacks)
{
    struct Case {
        const char *name;
        QString page;
        ParsedItem::Outcome outcome;
        QString id;
        QString title;
    };
    const Case cases[] = {
        {"name block", "<div id=\"name\"><h1>标题一</h1></div><i data-id=\"77\"></i>", ParsedItem::Record, "77", "标题一"},
        {"product name link", "<div class=\"p-name\"><a href=\"#\">标题二</a></div>", ParsedItem::Record, "20260304050607089",
         "标题二"},
        {"picture alt", "<img alt=\"标题三\" src=\"x\">skuid: 5,", ParsedItem::Record, "5", "标题三"},
        {"notice page", "<html><body>该商品已下柜</body></html>", ParsedItem::NotItem, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // pagesOf supplies the read time used for the id in the "product name link" case.
        const ParsedItem p = ParseItemPages(pagesOf(c.page), {});
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.record.itemId, c.id);
        EXPECT_EQ(p.record.title, c.title);
    }
    // The NotItem message is a fixed text followed by the page's address.
    EXPECT_EQ(ParseItemPages(pagesOf("x"), {}).message, "不是商品页面(没有商品编号和标题)：https://item.jd.com/200001.html");
}

// InlineStyles empties each style sheet and writes the matching class rules into a style attribute
// that replaces the class attribute.
TEST(JdInlineStyles, SheetRulesBecomeStyleAttributes)
{
    struct Case {
        const char *name;
        QString in;
        QString out;
    };
    // In the first case "d" gets nothing because at most three names of a class list are read, and
    // ".c width:1px}" without an opening brace still counts as a rule. In the second case "q" has
    // no rule and gets an empty style. In the third case there is no sheet, so classes stay, but
    // "url(//" gains "http:".
    const Case cases[] = {
        {"three names at most, each rule form",
         "<style>.a {color:red}.b{margin:0}.c width:1px}.d{x:y}</style><div class=\"a b c d\">x</div>",
         "<style></style><div style=\"color:red margin:0 width:1px\">x</div>"},
        {"every element of the same class list at once, tabs out of the sheet",
         "<style>.p{\\tpadding:2px}</style><p class=\"p\">1</p><p class=\"p\">2</p><p class=\"q\">3</p>",
         "<style></style><p style=\"padding:2px\">1</p><p style=\"padding:2px\">2</p><p style=\"\">3</p>"},
        {"no sheet: classes stay, background addresses get a scheme",
         "<div class=\"a\" style=\"background-image:url(//img.jd.com/b.png)\"></div>",
         "<div class=\"a\" style=\"background-image:url(http://img.jd.com/b.png)\"></div>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const InlinedStyles s = InlineStyles(c.in);
        EXPECT_EQ(s.html, c.out);
        // None of these inputs reach kMaxStylePasses, so bounded is false.
        EXPECT_FALSE(s.bounded);
    }
}

TEST(JdInlineStyles, HostileDescriptionsStopAtTheBound)
{
    // A class attribute that never closes can never be replaced: without the
    // bound the passes would go on for ever.
    const InlinedStyles open = InlineStyles("<style>.a{b:c}</style><div class=\"a\">1</div><p class=\"a");
    // Each pass replaces one class attribute. An attribute that never closes is found again on
    // every pass until the bound stops the passes.
    EXPECT_TRUE(open.bounded);
    // Everything before the unclosed attribute has been inlined, and the unclosed tail is left as
    // it was.
    EXPECT_EQ(open.html, "<style></style><div style=\"b:c\">1</div><p class=\"a");
    EXPECT_EQ(StylePassesMessage(), "处理STYLE数量超过指定数量，程序自行跳出.");

    // A rule that names another class cannot feed the passes either: its quotes go.
    const InlinedStyles nested = InlineStyles("<style>.a{content: \" class=\"a\"}</style><b class=\"a\">x</b>");
    EXPECT_FALSE(nested.bounded);
    // Double quotes in the rule become single quotes, so the rule's text no longer holds a class
    // attribute for a later pass to match.
    EXPECT_EQ(nested.html, "<style></style><b style=\"content: ' class='a'\">x</b>");

    // More class lists than passes: the first thousand are replaced.
    QString many = QStringLiteral("<style>.k{z:1}</style>");
    // kMaxStylePasses + 1 elements, each with its own class list, which is one list more than
    // there are passes.
    for (int n = 0; n <= kMaxStylePasses; ++n)
        many += QStringLiteral("<i class=\"k k%1\"></i>").arg(n);
    const InlinedStyles s = InlineStyles(many);
    EXPECT_TRUE(s.bounded);
    // The trailing space is the join with the unmatched second name. Exactly kMaxStylePasses
    // elements carry it, and the last element keeps its class attribute.
    EXPECT_EQ(s.html.count("style=\"z:1 \""), kMaxStylePasses);
    EXPECT_TRUE(s.html.endsWith(QStringLiteral("<i class=\"k k%1\"></i>").arg(kMaxStylePasses)));
}
