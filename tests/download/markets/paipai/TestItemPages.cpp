// The PaiPai page parsers on small pages: list totals, search pages, the item
// parser with its price rule, properties and pictures, ids made safe.
#include "PaiPaiFixtures.h"
#include "download/markets/paipai/ItemPages.h"

#include <gtest/gtest.h>

using namespace PaiPai;

TEST(PaiPaiItemPages, CategoryTotalsGiveTheirPageCounts)
{
    // Each case pairs an item total with its page count. The pairs fit a ceiling over 40 items per
    // page: 81 is two full pages plus one item, so 3, while 80 is exactly 2. Zero and negative
    // totals give no pages.
    const struct {
        int total;
        int pages;
    } cases[] = {{81, 3}, {80, 2}, {41, 2}, {1, 1}, {0, 0}, {-1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CategoryPageCount(c.total), c.pages) << c.total;

    EXPECT_EQ(ParseCategoryPage("<b>搜到<strong>81</strong></b>", PaiPaiFixtures::kCategory).total, 81);
    // A page without the count marker gives a total of -1, which the page count above turns into
    // zero pages.
    EXPECT_EQ(ParseCategoryPage("<b>no count</b>", PaiPaiFixtures::kCategory).total, -1);
    const CategoryPage p = ParseCategoryPage(PaiPaiFixtures::categoryPage(1), PaiPaiFixtures::kCategory);
    // The fixture's first category page holds two listings; the second one is checked so that
    // items past the first are read too.
    ASSERT_EQ(p.items.size(), 2);
    EXPECT_EQ(p.items[1].url, "http://auction1.paipai.com/A2");
    EXPECT_EQ(p.items[1].title, "牛仔短裤");
}

TEST(PaiPaiItemPages, CategoryAddresses)
{
    // The first path segment is the seller and the second dash-separated field is the category.
    // The fifth field is the page number, which is 3 here.
    const CategoryAddress c = ParseCategoryAddress("http://shop.paipai.com/12345/0-777-0-1-3-40-0-0-0-0/index.shtml");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.seller, "12345");
    EXPECT_EQ(c.category, "777");
    // Only the fifth field changes with the page. CategoryPageNumber reads that field back, so a
    // built address gives the page it was built for: 4 in, 4 out.
    EXPECT_EQ(CategoryPageUrl(c, 4), "http://shop.paipai.com/12345/0-777-0-1-4-40-0-0-0-0/index.shtml");
    EXPECT_EQ(CategoryPageNumber(CategoryPageUrl(c, 4)), 4);
    // Another host's address lists on the second shop host.
    EXPECT_TRUE(CategoryPageUrl(ParseCategoryAddress("http://shop.wanggou.com/9/0-8-0-1-1-40-0-0-0-0/index.shtml"), 1)
                    .startsWith("http://shop.wanggou.com/9/0-8-"));
    // An address with no dash-separated segment after the seller is not ok.
    EXPECT_FALSE(ParseCategoryAddress("http://shop.paipai.com/12345").ok());
    // Page text goes into the path encoded, never as a path of its own.
    const CategoryAddress odd = ParseCategoryAddress("http://x.paipai.com/a b/0-7?-x");
    // The host is not a shop host, so the result uses shop.paipai.com. Only the seller and
    // category are carried over, percent-encoded (space to %20, ? to %3F), and every other field
    // takes the fixed values seen above.
    EXPECT_EQ(CategoryPageUrl(odd, 1), "http://shop.paipai.com/a%20b/0-7%3F-0-1-1-40-0-0-0-0/index.shtml");

    // The relative href of the all-items link is resolved against the shop host.
    EXPECT_EQ(AllItemsAddress("<a title=\"查看全部商品\" href=\"/12345/0-9-0-1-1-40-0-0-0-0/index.shtml\">", PaiPaiFixtures::kShop),
              "http://shop.paipai.com/12345/0-9-0-1-1-40-0-0-0-0/index.shtml");
    // With no such link, a fixed all-items path is appended to the shop address; the shop's
    // trailing slash is not doubled.
    EXPECT_EQ(AllItemsAddress("<html></html>", PaiPaiFixtures::kShop + "/"),
              PaiPaiFixtures::kShop + "/0-0000000000-0-1-1-0-3-0-0-0/index.shtml?PTAG=40042.1.5");
}

TEST(PaiPaiItemPages, SearchPages)
{
    const SearchPage first = ParseSearchPage(PaiPaiFixtures::searchPage(1), PaiPaiFixtures::kSearch);
    EXPECT_EQ(first.current, 1);
    EXPECT_EQ(first.total, 2);
    ASSERT_EQ(first.items.size(), 2);
    EXPECT_EQ(first.items[0].id, "A1");
    EXPECT_EQ(first.items[0].title, "纯棉T恤 白色");
    EXPECT_EQ(first.items[0].url, "http://auction1.paipai.com/A1");
    EXPECT_EQ(first.next, "http://search.paipai.com/search?kw=abc&page=2");
    // The last search page gives no next address.
    EXPECT_TRUE(ParseSearchPage(PaiPaiFixtures::searchPage(2), PaiPaiFixtures::kSearch).next.isEmpty());
}

TEST(PaiPaiItemPages, ItemPage)
{
    const QString page = PaiPaiFixtures::itemPage(PaiPaiFixtures::kItems[0]);
    const Item item = ParseItem(page, "http://auction1.paipai.com/A1", false);
    const App::ItemRecord &r = item.record;
    EXPECT_EQ(r.itemId, "A1");
    EXPECT_EQ(r.title, "纯棉T恤 白色");
    EXPECT_EQ(r.auctionType, "b");
    EXPECT_EQ(r.quantity, 35);
    EXPECT_DOUBLE_EQ(r.price, 69.0);   // the current price's high end
    EXPECT_EQ(r.shippingOption, 2);
    // Sell properties are written as name:value followed by |count.
    EXPECT_EQ(r.sku.sellPropertiesStr, "颜色:白色|10");
    EXPECT_EQ(r.properties, "品牌=示例牌;材质=棉;");
    EXPECT_EQ(r.description, "<p>纯棉T恤 白色 的描述</p>");
    EXPECT_EQ(item.pictures, QStringList({"http://img.paipai.com/A1_1.jpg", "http://img.paipai.com/A1_2.jpg"}));
    // With the third argument true only one picture is kept, against two when it is false.
    EXPECT_EQ(ParseItem(page, "u", true).pictures.size(), 1);

    // Prices: the hidden one, replaced by the current one; defaults.
    const struct {
        const char *html;
        double price;
    } prices[] = {
        {"<input type=\"hidden\" name=\"Price\" value=\"88.00\">", 88.0},
        {"<input type=\"hidden\" name=\"Price\" value=\"88.00\"><em id=\"commodityCurrentPrice\" defaultVal=\"77.50\">77.50</em>", 77.5},
        {"<em id=\"commodityCurrentPrice\" defaultVal=\"10.00-12.50\"></em>", 12.5},
        {"<input type=\"hidden\" name=\"Price\" value=\"abc\">", 0},
        {"", 0},
    };
    // The hidden Price input is the base, and a current-price element's defaultVal replaces it. A
    // range such as 10.00-12.50 reads as its upper end, 12.5. Unparsable or absent prices give 0.
    for (const auto &p : prices)
        EXPECT_DOUBLE_EQ(ItemPrice(QString::fromUtf8(p.html)), p.price) << p.html;

    // No id: named by the time; a quantity from the booking count, else 100.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    // There is no itemid input here, so the id comes from the time passed in. The quantity comes
    // from the canBookCount fragment, 7, and the shipping option is 1 where the full fixture gives
    // 2.
    const Item bare = ParseItem("<input type=\"hidden\" name=\"sTitle\" value=\"x\">\"canBookCount\":\"7\"", "u", false, at);
    // The id is the time's digits: a four-digit year, then two digits each for month, day, hour,
    // minute and second, then three for the milliseconds (089).
    EXPECT_EQ(bare.record.itemId, "20260304050607089");
    EXPECT_EQ(bare.record.quantity, 7);
    EXPECT_EQ(bare.record.shippingOption, 1);
    EXPECT_EQ(ParseItem("<input type=\"hidden\" name=\"sTitle\" value=\"x\">", "u", false).record.quantity, 100);
    // A page carrying the delisted notice does not count as an item page.
    EXPECT_FALSE(LooksLikeItem("<html>商品已下架</html>"));
}

TEST(PaiPaiItemPages, IdsFromPagesAreSafeFileNames)
{
    // The page's item id holds parent-directory dots, both slash kinds and a colon. After parsing,
    // the id must hold none of them and must not start with a dot.
    const Item evil = ParseItem("<input type=\"hidden\" id=\"itemid\" name=\"itemid\" value=\"../../x\\y:z\">", "u", false);
    EXPECT_FALSE(evil.record.itemId.contains(u'/'));
    EXPECT_FALSE(evil.record.itemId.contains(u'\\'));
    EXPECT_FALSE(evil.record.itemId.contains(u':'));
    EXPECT_FALSE(evil.record.itemId.startsWith(u'.'));

    // TitleOnlyId takes the address's last path segment without its .html ending. An address with
    // no path gives an empty id, and dot segments never leave a slash behind.
    EXPECT_EQ(TitleOnlyId("http://auction1.paipai.com/A1"), "A1");
    EXPECT_EQ(TitleOnlyId("http://x.paipai.com/offer/77.html"), "77");
    EXPECT_FALSE(TitleOnlyId("http://auction1.paipai.com/../../etc").contains(u'/'));
    EXPECT_EQ(TitleOnlyId("http://nowhere"), "");
}
