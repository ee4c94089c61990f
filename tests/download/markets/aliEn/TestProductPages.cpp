// The Alibaba English site's page parsers on small pages: prices, gallery
// and category paging, list entries, the product page, ids made safe.
#include "AliEnFixtures.h"
#include "download/markets/aliEn/ProductPages.h"

#include <gtest/gtest.h>

using namespace AliEn;

// Each case passes a page fragment to ProductPrice. A range such as "1.50-3.00" gives its lower
// bound, 1.5. The thousands comma in "1,250.00" is dropped, giving 1250. A FOB cell with no number
// falls back to the itemprop="price" span, giving 7.25. A span that is not a number, or an empty
// page, gives 0.
TEST(AliEnProductPages, Prices)
{
    const struct {
        const char *html;
        double price;
    } cases[] = {
        {"<th>FOB Price:</th><td>US $1.50-3.00/Piece</td>", 1.5},
        {"<th>FOB Price:</th><td>US $1,250.00 / Ton</td>", 1250.0},
        {"<th>FOB Price:</th><td>Negotiable</td><span itemprop=\"price\">7.25</span>", 7.25},
        {"<span itemprop=\"price\">abc</span>", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ProductPrice(QString::fromUtf8(c.html)), c.price) << c.html;
}

TEST(AliEnProductPages, GalleryAndCategoryPaging)
{
    // A shop address without "/" gets one before the page name.
    EXPECT_EQ(ShopPageUrl("https://acme.en.alibaba.com", 1), "https://acme.en.alibaba.com/productlist-1.html?isGallery=Y");
    EXPECT_EQ(ShopPageUrl("https://acme.en.alibaba.com/", 3), "https://acme.en.alibaba.com/productlist-3.html?isGallery=Y");
    // ParseShopPageUrl inverts ShopPageUrl: the shop keeps its trailing slash, and "productlist-3"
    // gives page 3.
    const ShopPageAddress at = ParseShopPageUrl("https://acme.en.alibaba.com/productlist-3.html?isGallery=Y");
    EXPECT_EQ(at.shop, "https://acme.en.alibaba.com/");
    EXPECT_EQ(at.page, 3);

    // The pager label is the current page number; a page with no pager gives 0, not an error.
    EXPECT_EQ(PagerLabel(AliEnFixtures::galleryPage(2)), 2);
    EXPECT_EQ(PagerLabel("<html></html>"), 0);
    EXPECT_EQ(TotalPages(AliEnFixtures::galleryPage(1)), 2);

    // The second argument points at another host, yet the expected entry address is on the shop's
    // own host.
    const QList<ListEntry> items = ListItems(AliEnFixtures::galleryPage(1), "https://elsewhere.example/x");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].url, "https://acme.en.alibaba.com/product/601/item.html");
    EXPECT_EQ(items[0].title, "Steel Bolt – M8 “Heavy”");

    // The category address is cut down to scheme and host, with no trailing slash.
    const QString root = CategoryRoot(AliEnFixtures::kCategory);
    EXPECT_EQ(root, "https://acme.en.alibaba.com");
    const CategoryPage first = ParseCategoryPage(AliEnFixtures::categoryPage(1), root);
    EXPECT_EQ(first.active, 1);
    // The fixture page carries a next link, so the group-list address for page 2 is taken from it
    // rather than built.
    EXPECT_EQ(CategoryNextPage(first, root, 1, 2), "https://acme.en.alibaba.com/productgrouplist-100-2/Bolts.html");
    // No next link: the page numbers, up to the total.
    const CategoryPage bare = ParseCategoryPage("<html></html>", root);
    // With no link, page 1 of 3 leads to the gallery address of page 2; at page 3 of 3 the empty
    // string ends the walk.
    EXPECT_EQ(CategoryNextPage(bare, root, 1, 3), "https://acme.en.alibaba.com/productlist-2.html?isGallery=Y");
    EXPECT_EQ(CategoryNextPage(bare, root, 3, 3), "");
}

TEST(AliEnProductPages, ProductPage)
{
    // "u" is passed as the address; the last flag, false here, keeps the whole gallery.
    const Product p = ParseProduct(AliEnFixtures::productPage(AliEnFixtures::kProducts[0]), "u", false);
    const App::ItemRecord &r = p.record;
    EXPECT_EQ(r.itemId, "601");
    EXPECT_EQ(r.title, "Steel Bolt – M8 “Heavy”");
    EXPECT_EQ(r.auctionType, "b");
    // 599 does not come from the fixture product entry; the parser supplies it.
    EXPECT_EQ(r.quantity, 599);
    EXPECT_EQ(r.category, 0);
    EXPECT_EQ(r.shippingOption, 1);
    EXPECT_DOUBLE_EQ(r.price, 1.5);
    EXPECT_EQ(p.mainPicture, "https://sc01.alicdn.com/kf/601_main.jpg");
    EXPECT_EQ(p.gallery.size(), 6);
    // With the flag true, the gallery of the same page shrinks from 6 pictures to 1.
    EXPECT_EQ(ParseProduct(AliEnFixtures::productPage(AliEnFixtures::kProducts[0]), "u", true).gallery.size(), 1);
    EXPECT_EQ(r.description,
              "<p>About Steel Bolt – M8 “Heavy” <img src=\"https://sc01.alicdn.com/kf/601_d.jpg\"></p></div>");

    // Ids: the product address, then the script's id, then the time.
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    EXPECT_EQ(ProductFileId("var d = {'id': '77'}; 免运费", at), "77");
    // Without an id in the page, the time is used as yyyyMMddhhmmsszzz: 2026-01-02 03:04:05.006
    // gives "20260102030405006".
    EXPECT_EQ(ProductFileId("<html></html>", at), "20260102030405006");
    // The 免运费 text on the page gives shippingOption 2, where the fixture product page gives 1.
    EXPECT_EQ(ParseProduct("'subject': 'x' 免运费", "u", false).record.shippingOption, 2);
    EXPECT_FALSE(LooksLikeProduct("<html>Sorry, the page is gone</html>"));
    // The id comes from a product address holding "..", backslashes and a colon. Used as a file
    // name, it must keep none of the characters that could lead out of its folder.
    const QString evil = ProductFileId("<a href=\"https://a.com/product/..\\..\\x:y/\">", at);
    EXPECT_FALSE(evil.contains(u'\\') || evil.contains(u':') || evil.startsWith(u'.')) << evil.toStdString();
    // The id is the path part after /product/; an address without that part gives an empty id.
    EXPECT_EQ(TitleOnlyId("https://acme.en.alibaba.com/product/601/item.html"), "601");
    EXPECT_EQ(TitleOnlyId("https://acme.en.alibaba.com/nothing"), "");
}
