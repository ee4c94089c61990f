// The Amazon list and product parsers on the page shapes each site serves.
#include "download/sites/amazon/Pages.h"

#include <gtest/gtest.h>

using namespace Amazon;

TEST(AmazonListPages, EachShapeGivesItsEntries)
{
    // Each row pairs a site with one page fragment and the single entry that fragment must yield:
    // the address made absolute on that site's host and the title with its HTML entities decoded.
    struct Case {
        Site site;
        const char *page;
        const char *url;
        const char *title;
    };
    // The rows cover four cases: a relative "/dp/B1" joined to the US host, an absolute href whose
    // "&amp;" becomes "&", a title attribute "Three &amp; more" decoded to "Three & more", and
    // Japanese numeric character references decoded to the characters in the title column.
    const Case cases[] = {
        {Site::Us, "<h3 class=\"newaps\"><a href=\"/dp/B1\"><span class=\"lrg bold\">One</span></a></div>",
         "https://www.amazon.com/dp/B1", "One"},
        {Site::Us, "<DIV class=\"s-item-container\"><a href=\"https://www.amazon.com/dp/B2?a=1&amp;b=2\" title=\"Two\">x</span>",
         "https://www.amazon.com/dp/B2?a=1&b=2", "Two"},
        {Site::Us, "<a class=\"a-link-normal s-access-detail-page  a-text-normal\" title=\"Three &amp; more\" href=\"/dp/B3\"><h2>x</h2></span>",
         "https://www.amazon.com/dp/B3", "Three & more"},
        {Site::Jp, "<li id=\"result_0\"><a href=\"/dp/J1\"><b>&#26178;&#35336;</b></a></li>", "https://www.amazon.co.jp/dp/J1", "時計"},
    };
    for (const Case &c : cases) {
        const QList<ListEntry> e = ListEntries(QString::fromUtf8(c.page), c.site);
        // ASSERT_EQ ends the row before e[0] is indexed when the count is off, and streaming
        // c.page names the failing fragment.
        ASSERT_EQ(e.size(), 1) << c.page;
        EXPECT_EQ(e[0].url, QString::fromUtf8(c.url)) << c.page;
        EXPECT_EQ(e[0].title, QString::fromUtf8(c.title)) << c.page;
    }
}

TEST(AmazonListPages, EntriesAfterTheHiddenResultsAreNotTaken)
{
    // B2 sits after the "results-atf-next" block styled display none, so only B1 may be counted: 2
    // entries in the markup, 1 expected.
    const QString page = "<h3 class=\"newaps\"><a href=\"/dp/B1\">a</a></div>"
                         "<div id=\"results-atf-next\" style=\"display: none;\">"
                         "<h3 class=\"newaps\"><a href=\"/dp/B2\">b</a></div>";
    EXPECT_EQ(ListEntries(page, Site::Us).size(), 1);
}

TEST(AmazonListPages, NextPageBySite)
{
    // The US link is found by its "Next Page" title and the Japanese one by id pagnNextLink; the
    // JP page read as a US page gives "", so the lookup depends on the site passed.
    const QString us = "<a title=\"Next Page\" href=\"/s?k=a&amp;page=2\">Next</a>";
    const QString jp = "<a id=\"pagnNextLink\" href=\"/s?k=b&amp;page=3\">次へ</a>";
    EXPECT_EQ(NextPage(us, Site::Us), "https://www.amazon.com/s?k=a&page=2");
    EXPECT_EQ(NextPage(jp, Site::Jp), "https://www.amazon.co.jp/s?k=b&page=3");
    EXPECT_EQ(NextPage(jp, Site::Us), "");
    EXPECT_EQ(CurrentPage("<span class=\"pagnCur\">4</span>"), "4");
}

TEST(AmazonProductPages, FallbacksOfAsinPictureAndGallery)
{
    // None of the usual fields are present, so each value comes from its fallback: the asin from
    // the script's JSON, the main picture from data-a-dynamic-image with _SX258_ swapped for
    // _SX385_, and the gallery from colorImages with the "?x=1" query dropped.
    const QString page = "<title>x</title><script>{\"asin\":\"B9\"}</script>"
                         "<div class=\"a-dynamic-image\" data-a-dynamic-image=\"{&quot;http://i.example.com/p._SX258_.jpg&quot;:[1,2]}\">"
                         "<script>data[\"colorImages\"] = {\"main\":{\"http://i.example.com/g1.jpg?x=1\":[1]}}; return data;</script>";
    const Product p = ParseProduct(page, Site::Us, false);
    EXPECT_EQ(p.asin, "B9");
    EXPECT_EQ(p.mainPicture, "http://i.example.com/p._SX385_.jpg");
    EXPECT_EQ(p.gallery, QStringList({"http://i.example.com/g1.jpg"}));
    EXPECT_EQ(p.description, "");
    // The "Pricing information not available." text alone marks a product unavailable.
    EXPECT_TRUE(Unavailable("<p>Pricing information not available.</p>"));
}
