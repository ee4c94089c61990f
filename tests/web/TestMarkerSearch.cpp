// The restriction test reads a page once for all of a rule's markers; its
// verdicts must be those of looking for each marker on its own.
#include "NaiveIndexOfText.h"
#include "web/MarkerSearch.h"
#include "web/MarketProfile.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Reference check for one marker: with case ignored it uses the plain search from
// NaiveIndexOfText.h from the start, and otherwise QString::contains with exact case.
bool naiveHolds(const QString &text, const QString &marker, bool ignoreCase)
{
    return ignoreCase ? naiveIndexOfText(text, marker, 0) >= 0 : text.contains(marker);
}

// The rule as written: too short, else any marker, else a whole group.
bool naiveVerdict(const Web::MarkerRule &rule, const QString &page)
{
    // A page strictly shorter than minSize counts as restricted; a page of exactly minSize
    // characters goes on to the markers.
    if (page.size() < rule.minSize)
        return true;
    for (const QString &m : rule.any)
        if (naiveHolds(page, m, rule.ignoreAsciiCase))
            return true;
    for (const QStringList &group : rule.allOf) {
        // An empty group starts false and so never makes a page restricted.
        bool all = !group.isEmpty();
        for (const QString &m : group)
            all = all && naiveHolds(page, m, rule.ignoreAsciiCase);
        if (all)
            return true;
    }
    return false;
}

// A default profile carrying the rule under test as its restricted-page rule.
Web::MarketProfile profileWith(const Web::MarkerRule &rule)
{
    Web::MarketProfile p;
    p.restrictedPage = rule;
    return p;
}

// The last two markers are the one-letter "a" and one that holds a character beyond the BMP; tests
// choose which of them to leave out by slicing the list.
const QStringList kAny{QStringLiteral("<div id=\"J_Login\" class=\"login\">"), QStringLiteral(">亲，访问受限了</"),
                       QStringLiteral("登录名："), QStringLiteral("<title>SecurityMatrix</title>"),
                       QStringLiteral("<script>window.location.href="), QStringLiteral(" id=checkcodeImg "),
                       QStringLiteral("%2F%2Fsec.taobao.com%2F"), QStringLiteral("a"), QStringLiteral("𠀋坐")};
// The second group needs both letter cases at once unless case is ignored; the third is empty and
// must never decide.
const QList<QStringList> kAllOf{{QStringLiteral("sec.taobao.com/query.htm"), QStringLiteral(" class=\"submit\" ")},
                                {QStringLiteral("Login"), QStringLiteral("login")},
                                {}};

} // namespace

TEST(MarkerSearch, VerdictsAreThoseOfOneSearchPerMarker)
{
    // 64 characters, exactly the minSize of one case, so that page does not count as short.
    const QString pad(64, u'x');
    // Each case gives its reason, the rule's minSize, whether the any list is used, the case
    // setting and the page. The near misses (a cut-off marker, a lone high surrogate, a repeated
    // anchor, overlapping prefixes) check that one pass over the page answers as separate searches
    // would after partial matches.
    struct Case {
        const char *why;
        int minSize;
        bool anyOfTable;   // the markers of kAny (less "a"), else none
        bool ignoreCase;
        QString page;
    } cases[] = {
        {"shorter than the least size", 100, true, false, QStringLiteral("<p>ok</p>")},
        {"exactly the least size", 64, true, false, pad},
        {"nothing of the markers", 0, true, false, pad + QStringLiteral("<li>item 0123456789</li>")},
        {"one marker at the start", 0, true, false, QStringLiteral("登录名：") + pad},
        {"one marker at the very end", 0, true, false, pad + QStringLiteral("<title>SecurityMatrix</title>")},
        {"a marker cut off by the end", 0, true, false, pad + QStringLiteral("<title>SecurityMatrix</title")},
        {"a marker in another case", 0, true, false, pad + QStringLiteral("<TITLE>SECURITYMATRIX</TITLE>")},
        {"another case, case ignored", 0, true, true, pad + QStringLiteral("<TITLE>SecurityMATRIX</title>")},
        {"Chinese has no case", 0, true, true, pad + QStringLiteral(">亲，访问受限了<")},
        {"a marker beyond the BMP", 0, true, false, pad + QStringLiteral("𠀋坐")},
        {"half of a surrogate pair", 0, true, false, pad + QString(QChar(0xD840)) + QStringLiteral("坐")},
        {"one marker of a group", 0, true, false, pad + QStringLiteral("sec.taobao.com/query.htm")},
        {"a whole group, far apart", 0, true, false,
         QStringLiteral(" class=\"submit\" ") + pad + QStringLiteral("sec.taobao.com/query.htm")},
        {"a group needing both cases", 0, false, false, pad + QStringLiteral("Login login")},
        {"that group with the case ignored", 0, false, true, pad + QStringLiteral("LOGIN")},
        {"an anchor repeated before the marker", 0, true, false,
         pad + QStringLiteral("id=checkcodeImg id=checkcodeImg ")},
        {"overlapping markers", 0, true, false,
         pad + QStringLiteral("%2F%2F%2F%2Fsec.taobao.com%2F")},
    };
    for (const Case &c : cases) {
        Web::MarkerRule rule;
        rule.minSize = c.minSize;
        if (c.anyOfTable)
            rule.any = kAny.mid(0, kAny.size() - 2) + kAny.mid(kAny.size() - 1);
        rule.allOf = kAllOf;
        rule.ignoreAsciiCase = c.ignoreCase;
        const Web::ProfilePolicy policy(profileWith(rule));
        EXPECT_EQ(policy.isRestrictedPage(c.page), naiveVerdict(rule, c.page)) << c.why;
    }
}

TEST(MarkerSearch, RandomPagesOfMarkerPiecesGetTheSameVerdicts)
{
    // Pages glued from pieces of the markers, so that near misses, overlaps
    // and whole markers all come up; both letter cases.
    QRandomGenerator rng(31);
    // Every third position of each any-marker starts a piece of 1 to 6 characters, so pieces
    // overlap or leave gaps. Each group marker is added whole and as two halves.
    QStringList pieces;
    for (const QString &m : kAny)
        for (qsizetype at = 0; at < m.size(); at += 3)
            pieces << m.mid(at, 1 + rng.bounded(6));
    for (const QStringList &group : kAllOf)
        for (const QString &m : group)
            pieces << m << m.left(m.size() / 2) << m.mid(m.size() / 2);
    pieces << QStringLiteral("<li>item 0123456789</li>\n") << QStringLiteral("宝贝详情");

    int restricted = 0;
    // 400 pages of 1 to 29 pieces each, with about a quarter of the pieces upper-cased, which
    // gives near misses in both letter cases.
    for (int round = 0; round < 400; ++round) {
        QString page;
        const int n = rng.bounded(1, 30);
        for (int i = 0; i < n; ++i) {
            QString piece = pieces.at(rng.bounded(int(pieces.size())));
            if (rng.bounded(4) == 0)
                piece = piece.toUpper();
            page += piece;
        }
        Web::MarkerRule rule;
        // About a third of the rules get minSize 40, so the length rule takes part too.
        rule.minSize = rng.bounded(3) == 0 ? 40 : 0;
        // Without the one-letter marker most pages would be restricted.
        rule.any = kAny.mid(0, kAny.size() - 2);
        rule.allOf = kAllOf;
        // Odd rounds ignore ASCII case; even rounds match exactly.
        rule.ignoreAsciiCase = round % 2 == 1;
        const bool want = naiveVerdict(rule, page);
        restricted += want ? 1 : 0;
        ASSERT_EQ(Web::ProfilePolicy(profileWith(rule)).isRestrictedPage(page), want) << page.toStdString();

        // And each marker's flag when the whole page is read.
        const QStringList all = kAny + kAllOf[0] + kAllOf[1];
        // found is passed empty; afterwards it holds one flag per marker, in the order of all, set
        // when that marker occurs in the page.
        const Web::MarkerSearch search(all, rule.ignoreAsciiCase);
        std::vector<char> found;
        EXPECT_FALSE(search.scan(page, found));
        for (qsizetype i = 0; i < all.size(); ++i)
            ASSERT_EQ(found[i] != 0, naiveHolds(page, all[i], rule.ignoreAsciiCase)) << all[i].toStdString();
    }
    // Both verdicts came up often enough to mean something.
    EXPECT_GT(restricted, 40);
    // 40 and 360 are 10% and 90% of the 400 rounds.
    EXPECT_LT(restricted, 360);
}

TEST(MarkerSearch, EmptyMarkersAndGroups)
{
    // An empty marker stands in every page (as with a search for it); an
    // empty group never decides.
    Web::MarkerRule rule;
    // A rule whose only group is empty does not restrict.
    rule.allOf = {{}};
    EXPECT_FALSE(Web::ProfilePolicy(profileWith(rule)).isRestrictedPage(QStringLiteral("page")));
    rule.any = {QString()};
    EXPECT_TRUE(Web::ProfilePolicy(profileWith(rule)).isRestrictedPage(QStringLiteral("page")));
    rule.any.clear();
    // The empty marker holds, so the group turns on "pa" alone; matching is exact by default, so
    // "PAGE" does not qualify.
    rule.allOf = {{QString(), QStringLiteral("pa")}};
    EXPECT_TRUE(Web::ProfilePolicy(profileWith(rule)).isRestrictedPage(QStringLiteral("page")));
    EXPECT_FALSE(Web::ProfilePolicy(profileWith(rule)).isRestrictedPage(QStringLiteral("PAGE")));
}
