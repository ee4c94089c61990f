// A seller's shop from the shop-search answer and the shop's home page.
#include "ShopFixtures.h"
#include "download/taobao/ShopPage.h"

#include <gtest/gtest.h>

using namespace Taobao;

TEST(ShopPage, SellerSearchAnswer)
{
    const QString page = ShopFixtures::text("shopsearch.htm");
    EXPECT_EQ(shopAddressFromSearch(page, QStringLiteral("示例卖家")), "http://shop123456.taobao.com/");
    // no result block, but the JSON entry names the shop
    EXPECT_EQ(shopAddressFromSearch(page, QStringLiteral("json卖家")), "http://shop123456.taobao.com/");
    EXPECT_TRUE(shopAddressFromSearch(page, QStringLiteral("没有这个人")).isEmpty());
}

TEST(ShopPage, SearchAddressEncodesTheNameAsUtf8)
{
    EXPECT_EQ(shopSearchUrl(QStringLiteral("小 王"), QDate(2026, 3, 9)),
              "https://shopsearch.taobao.com/search?app=shopsearch&q=%E5%B0%8F+%E7%8E%8B&js=1"
              "&initiative_id=staobaoz_20260309&ie=utf8");
}

TEST(ShopPage, HomePageFacts)
{
    const ShopFacts f = parseShopHome(ShopFixtures::text("shop_home.htm"), QStringLiteral("https://shop123456.taobao.com/"));
    EXPECT_EQ(f.ShopURL, "https://shop123456.taobao.com/");
    EXPECT_EQ(f.ShopName, "示例数码专营店");
    EXPECT_EQ(f.Ownerid, "77001234");
    EXPECT_EQ(f.ShopClass, 1);
    EXPECT_EQ(f.ShopUser, "示例掌柜");
    EXPECT_EQ(f.ItemCount, "6");
    EXPECT_EQ(f.AllItemURL, "//shop123456.taobao.com/search.htm?search=y");
}

TEST(ShopPage, ShopAddressNormalisation)
{
    struct Case { const char *url; const char *page; const char *expected; };
    const Case cases[] = {
        {"http://myshop.taobao.com", "", "https://myshop.taobao.com/"},
        {"http://myshop.tmall.hk/x", "", "http://myshop.tmall.hk/x"},
        {"http://myshop.tmall.hk/x", "<b>shopId:'4455'</b>", "http://shop4455.taobao.com/"},
        {"http://myshop.tmall.hk/x", "<b>shopId:' 4456 '</b>", "http://shop4456.taobao.com/"},
        {"http://myshop.tmall.hk/x", "\"shopId\":\"1234567890123\"", "http://myshop.tmall.hk/x"},   // too long
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseShopHome(QString::fromUtf8(c.page), QString::fromUtf8(c.url)).ShopURL, QString::fromUtf8(c.expected))
            << c.url << ' ' << c.page;
    // The shopkeeper block of the old layout marks class 2; a percent-encoded nick is decoded.
    const ShopFacts old = parseShopHome(QStringLiteral("<li><span>掌柜：</span><a>老掌柜</a></li>"), QStringLiteral("https://a.taobao.com/"));
    EXPECT_EQ(old.ShopUser, "老掌柜");
    EXPECT_EQ(old.ShopClass, 2);
    EXPECT_EQ(parseShopHome(QStringLiteral("x recipient_nickname=%E5%B0%8F\" y"), QStringLiteral("https://a.taobao.com/")).ShopUser, "小");
}
