// The 1688 side of the fetch chain: which cookie a page gets and what counts
// as a restricted page.
#include "download/markets/1688/FetchPolicy.h"
#include "web/PageFetch.h"

#include <gtest/gtest.h>

using Ali1688::FetchPolicy;

// Checks which cookie line FetchPolicy chooses for item and list pages and which pages count as
// restricted. The cookie cases build a policy from built-in item and list cookies and a FetchState
// of user cookies. Each chosen line is the fixed hng prefix followed by the first non-blank cookie
// in this order: the page kind's own cookie, then WebBrowserCookie, then TBCookie, then the
// built-in one.
TEST(Ali1688FetchPolicy, CookieLines)
{
    const QString prefix = QStringLiteral("Cookie: hng=CN%7Czh-cn%7CCNY; ");
    struct Case {
        const char *item, *list, *browser, *page;
        const char *builtInItem, *builtInList;
        const char *itemLine, *listLine;
    };
    const Case cases[] = {
        {"i=1", "c=1", "b=1", "p=1", "si=1", "sl=1", "i=1", "c=1"},
        {"", "", "b=1", "p=1", "si=1", "sl=1", "b=1", "b=1"},
        {"", "", "", "p=1", "si=1", "sl=1", "p=1", "p=1"},
        {"", "", " ", "", "si=1", "sl=1", "si=1", "sl=1"},
        // Nothing built in: no cookie at all.
        {"", "", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        const FetchPolicy policy(QString::fromUtf8(c.builtInItem), QString::fromUtf8(c.builtInList));
        Web::FetchState s;
        s.ItemCookie = c.item;
        s.CatCookie = c.list;
        s.WebBrowserCookie = c.browser;
        s.TBCookie = c.page;
        // The hng prefix is present even when every cookie is empty.
        EXPECT_EQ(policy.itemCookieLine(s), prefix + c.itemLine) << c.itemLine;
        EXPECT_EQ(policy.listCookieLine(s), prefix + c.listLine) << c.listLine;
    }
    const FetchPolicy policy;
    EXPECT_TRUE(policy.isItemPageAddress("https://detail.1688.com/offer/1.html"));
    EXPECT_FALSE(policy.isItemPageAddress("https://shop1.1688.com/page/offerlist.htm"));
}

TEST(Ali1688FetchPolicy, RestrictedPages)
{
    // 1300 characters counts as a real page, but a 1221-character page counts as restricted.
    const QString filler(1300, u'x');
    struct Case {
        QString page;
        bool restricted;
    };
    const Case cases[] = {
        {filler, false},
        {QString(1221, u'x'), true},
        {filler + QStringLiteral("<title>SecurityMatrix</title>"), true},
        {filler + QStringLiteral("亲，慢慢来，请先坐下来喝口水"), true},
        {filler + QStringLiteral("<a href=\"//sec.1688.com/query.htm?x\" class=\"submit\" >"), true},
        {filler + QStringLiteral("<a href=\"//sec.1688.com/query.htm?x\">"), false},
        {filler + QStringLiteral("\"http%3A%2F%2Fsec.1688.com%2Fquery.htm%3Fsmp"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ali1688::IsRestrictedPage(c.page), c.restricted) << c.page.right(60).toStdString();
    // A failed fetch counts only when it failed on the socket.
    const FetchPolicy policy;
    // Only socket failures go to the browser; an HTTP status failure does not.
    EXPECT_TRUE(policy.failureGoesToBrowser(Web::FetchForm::Page, Web::ErrorKind::Socket));
    EXPECT_FALSE(policy.failureGoesToBrowser(Web::FetchForm::Page, Web::ErrorKind::HttpStatus));
    // The check-code input field marks a page that needs the browser.
    EXPECT_TRUE(Ali1688::HasBrowserRestriction("<INPUT id=\"checkcodeInput\" type=\"text\" name=\"checkcode\"/>"));
    EXPECT_FALSE(Ali1688::HasBrowserRestriction("<html>offer</html>"));
}
