// The 51mytime page parsers on small pages shaped like the site's.
#include "MyTimeFixtures.h"
#include "download/sites/mytime51/Pages.h"

#include <gtest/gtest.h>

using namespace MyTime;

TEST(MyTimePages, CategoryNameIsTheLastCategoryLink)
{
    // The breadcrumb links 钟表 then 手表; the last one wins. A page without a breadcrumb gives an
    // empty name.
    EXPECT_EQ(CategoryName(MyTimeFixtures::listPage(1)), "手表");
    EXPECT_EQ(CategoryName("<html><body>no breadcrumb</body></html>"), "");
}

TEST(MyTimePages, FirstPageItemsComeFromItsCompareFormOnly)
{
    const QString page = MyTimeFixtures::listPage(1);
    const QList<ListEntry> all = ListEntries(page);
    ASSERT_EQ(all.size(), 3);   // the advertisement outside the form too
    // ListPart cuts out the compare form, so the advertisement drops out. Entry addresses come
    // back absolute.
    const QList<ListEntry> items = ListEntries(ListPart(page));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].url, "http://www.51mytime.com/goods.php?id=11");
    EXPECT_EQ(items[0].name, "男士手表");
    // The page count comes from the paging text that ListPart keeps; a page without that text
    // gives 0.
    EXPECT_EQ(PageCount(ListPart(page)), 3);
    EXPECT_EQ(PageCount("<html></html>"), 0);
}

TEST(MyTimePages, MarkersKeepTheirLetterCase)
{
    // Markers match in their exact letter case, so an upper-case DIV holds no entry and the
    // upper-case H2 is skipped for the lower-case one.
    EXPECT_TRUE(ListEntries("<DIV class=\"item\"><a href=\"goods.php?id=1\">x</a></DIV>").isEmpty());
    EXPECT_EQ(ParseItem("<H2>Big</H2><h2>small</h2>").title, "small");
}

TEST(MyTimePages, PageAddresses)
{
    // Page 1 is the category address itself and page n appends &page=n. CategoryOf reverses this
    // and reports 1 when no page is given.
    EXPECT_EQ(PageUrl(MyTimeFixtures::kCategory, 1), MyTimeFixtures::kCategory);
    EXPECT_EQ(PageUrl(MyTimeFixtures::kCategory, 3), MyTimeFixtures::kCategory + "&page=3");
    int page = 0;
    EXPECT_EQ(CategoryOf(MyTimeFixtures::kCategory + "&page=3", &page), MyTimeFixtures::kCategory);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(CategoryOf(MyTimeFixtures::kCategory, &page), MyTimeFixtures::kCategory);
    EXPECT_EQ(page, 1);
}

TEST(MyTimePages, PriceAndStock)
{
    struct Case {
        const char *price;
        const char *stock;
        double wantPrice;
        int wantStock;
    };
    // 99.50 reads as 99.5. An empty or non-numeric price gives 0, and any stock that is no number
    // gives 100.
    const Case cases[] = {{"268", "35", 268, 35},
                          {"99.50", "有货", 99.5, 100},
                          {"", "", 0, 100},
                          {"面议", "-", 0, 100}};
    for (const Case &c : cases) {
        const QString page = QStringLiteral("<li>商品库存：%1 件</li><span class=\"goodsPrice\" id=\"ECS_SHOPPRICE\">￥%2元</span>")
                                 .arg(QString::fromUtf8(c.stock), QString::fromUtf8(c.price));
        const Item item = ParseItem(page);
        EXPECT_DOUBLE_EQ(item.price, c.wantPrice) << c.price;
        EXPECT_EQ(item.stock, c.wantStock) << c.stock;
    }
}

TEST(MyTimePages, ItemPage)
{
    const Item item = ParseItem(MyTimeFixtures::itemPage(MyTimeFixtures::kItems[0]));
    EXPECT_EQ(item.title, "男士手表");
    EXPECT_EQ(item.number, "MT011");
    // Taken from the itemPic link and made absolute on the site root.
    EXPECT_EQ(item.picture, "http://www.51mytime.com/images/big/11.jpg");
    // A relative source gets the home address; an absolute one stays.
    EXPECT_EQ(item.description, "<p>男士手表 的描述</p><img alt=\"a\" src=\"http://www.51mytime.com/images/desc/11.jpg\" />"
                                "<img alt=\"b\" src=\"http://img.example.com/x.jpg\" /></div>\n");
    // A source without a leading slash gets the site root as well.
    EXPECT_EQ(AbsoluteSources("<img alt=\"c\" src=\"images/a.jpg\">"), "<img alt=\"c\" src=\"http://www.51mytime.com/images/a.jpg\">");
}
