// Cutting shop and category list pages into pager numbers, links and entries.
#include "ShopFixtures.h"
#include "download/taobao/ListPage.h"

#include <gtest/gtest.h>

using namespace Taobao;

TEST(ListPage, EntriesOfAShopListPage)
{
    // The list_page1 fixture holds four entry blocks. Each entry carries the link, title, picture
    // and price parsed from the block.
    const QList<ListEntry> e = parseListEntries(ShopFixtures::text("list_page1.htm"));
    ASSERT_EQ(e.size(), 4);
    EXPECT_EQ(e[0].url, "http://item.taobao.com/item.htm?id=1001&rn=abc");
    EXPECT_EQ(e[0].title, "红色连衣裙 夏季新款");
    EXPECT_EQ(e[0].picture, "http://img.alicdn.com/bao/uploaded/i1/1001.jpg");
    EXPECT_DOUBLE_EQ(e[0].price, 128.0);
    // Entries are not de-duplicated: an item shown twice on the page appears twice in the list.
    EXPECT_EQ(e[3].url, "http://item.taobao.com/item.htm?id=1002&rn=abc");   // shown twice on the page
}

TEST(ListPage, AsynchronousListIsUnescapedIntoEntries)
{
    const QString page = ShopFixtures::text("list_page2.htm");
    // This page holds no entries inline, only the address of an asynchronous search, which
    // asyncListUrl returns whole.
    EXPECT_TRUE(parseListEntries(page).isEmpty());
    EXPECT_EQ(asyncListUrl(page), "https://shop123456.taobao.com/i/asynSearch.htm?mid=w-1&pageNo=2&search=y");
    // The asynchronous answer only parses into entries after cleanAsyncAnswer. That answer also
    // carries its own pager, giving a total of 2 and a page-end marker.
    const QString answer = cleanAsyncAnswer(ShopFixtures::text("list_async2.htm"));
    const QList<ListEntry> e = parseListEntries(answer);
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[2].title, "羊毛围巾");
    EXPECT_EQ(shopListTotal(answer), 2);
    EXPECT_TRUE(nextPageUrl(answer).isEmpty());   // "page-end": last page
}

TEST(ListPage, AsyncForwardOnlyForShortAnswers)
{
    const QString forward = QStringLiteral("{\"url\":\"https://shop1.taobao.com/i/x.htm?p=2\"}");
    // asyncForwardUrl reads the "url" field of a short JSON answer.
    EXPECT_EQ(asyncForwardUrl(forward), "https://shop1.taobao.com/i/x.htm?p=2");
    // Padding the same answer with 2100 spaces makes it yield nothing, so only short answers are
    // taken as forwards.
    EXPECT_TRUE(asyncForwardUrl(forward + QString(2100, u' ')).isEmpty());
    // A hidden J_ShopSearchUrl input by itself does not produce an asynchronous list address.
    EXPECT_TRUE(asyncListUrl(QStringLiteral("<input id=\"J_ShopSearchUrl\" type=\"hidden\" value=\"https://a\"/>")).isEmpty());
}

TEST(ListPage, PageNumbersAndTotals)
{
    struct Case { const char *page; const char *current; const char *total; int shopTotal; };
    // Each row pairs a pager fragment with the numbers expected from it. "1/5" in page-info gives
    // both current and total. The ui-page-s-len form gives only the total. A hidden pageNo input
    // or a page-cur element gives only the current page, with surrounding whitespace trimmed.
    // shopListTotal returns the total as an int, or 0 when none is found.
    const Case cases[] = {
        {"<div class=\"page-top page-mini\"><span class=\"page-info\">1/5</span><span class=\"page-start\"></span></div>", "1", "5", 5},
        {"<b class=\"ui-page-s-len\">3/7</b>", "", "7", 7},
        {"<a class=\"page-cur\">4</a><span class=\"page-info\">4/9</span>", "4", "9", 9},
        {"<input type=\"hidden\" name=\"pageNo\" value=\"2\">", "2", "", 0},
        {"<span class=\"page-cur\">\n 6 </span>", "6", "", 0},   // the number comes bare
        {"<p>no pager</p>", "", "", 0},
    };
    for (const Case &c : cases) {
        const PageNumbers n = pageNumbers(QString::fromUtf8(c.page));
        EXPECT_EQ(n.current, QString::fromUtf8(c.current)) << c.page;
        EXPECT_EQ(n.total, QString::fromUtf8(c.total)) << c.page;
        EXPECT_EQ(shopListTotal(QString::fromUtf8(c.page)), c.shopTotal) << c.page;
    }
}

TEST(ListPage, NextPageLinks)
{
    struct Case { const char *page; const char *next; };
    // nextPageUrl gives protocol-relative links an "http:" scheme, unescapes "&amp;", and restores
    // lowercased keys such as pageno to pageNo. A page-end marker makes the result empty even when
    // a page-next link is also present.
    const Case cases[] = {
        // the pager's next link, query keys restored to their case
        {"<a class=\"page-next\" href=\"//shop1.taobao.com/category.htm?pageno=2&amp;ordertype=a\">下一页</a>",
         "http://shop1.taobao.com/category.htm?pageNo=2&orderType=a"},
        // a bare query goes to the Tmall product search
        {"<a class=\"ui-page-s-next\" title=\"x\" href=\"?q=abc&amp;pagenum=3\">&gt;</a>",
         "https://list.tmall.com/search_product.htm?q=abc&pageNum=3"},
        // the escaped asynchronous form
        {"<a class=\\\"J_SearchAsync next\\\" href=\\\"//shop1.taobao.com/i/a.htm?pageNo=4\\\">",
         "http://shop1.taobao.com/i/a.htm?pageNo=4"},
        // last page
        {"<a class=\"page-next\" href=\"//shop1.taobao.com/c.htm?pageNo=2\">下一页</a>"
         "<span class=\"page-end\">下一页<b class=\"icon\">", ""},
        {"<p>nothing</p>", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextPageUrl(QString::fromUtf8(c.page)), QString::fromUtf8(c.next)) << c.page;
}

TEST(ListPage, ListLinesAndAddresses)
{
    struct Case { const char *line; const char *name; const char *address; };
    // A line is split into name and address at "=". A line that itself begins with an address
    // stays whole, even though its query holds "=". Surrounding spaces are trimmed, while the
    // address keeps its own letter case.
    const Case cases[] = {
        {"我的店=https://shop1.taobao.com", "我的店", "https://shop1.taobao.com"},
        {"  名字=HTTP://shop2.taobao.com/  ", "名字", "HTTP://shop2.taobao.com/"},
        {"https://s.taobao.com/search?q=a&to=http://x", "", "https://s.taobao.com/search?q=a&to=http://x"},
        {"https://shop3.taobao.com/", "", "https://shop3.taobao.com/"},
    };
    for (const Case &c : cases) {
        const ListLine l = splitListLine(QString::fromUtf8(c.line));
        EXPECT_EQ(l.name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(l.address, QString::fromUtf8(c.address)) << c.line;
    }
    // The shop number taken from "search-cat-778899-1" replaces the mall host with shop778899.
    EXPECT_EQ(normaliseCategoryUrl(QStringLiteral("http://abc.mall.taobao.com/search-cat-778899-1.htm")),
              "http://shop778899.taobao.com/search-cat-778899-1.htm");
    // An item path of the form /item/5566.htm becomes item.htm?id=5566, and its spm query is
    // dropped.
    EXPECT_EQ(normaliseItemUrl(QStringLiteral("https://world.taobao.com/item/5566.htm?spm=1")),
              "https://item.taobao.com/item.htm?id=5566");
    // The page number goes into the pageNo parameter of a fixed category.htm query built on the
    // shop address.
    EXPECT_EQ(shopCategoryPageUrl(QStringLiteral("https://shop1.taobao.com/"), 3),
              "https://shop1.taobao.com/category.htm?spm=a1z10.3.0.0.o2Ys5n&pageNo=3&search=y&tsearch=y");
}
