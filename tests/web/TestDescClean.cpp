/*
 * Checks the description clean-up functions of web/DescClean.h against tables of input and
 * expected HTML. DelRecommendStr removes marked recommendation blocks, UpdateImgSrc and
 * ResolveLazyPictures move lazy-load addresses into src, and DeleteLinkFromStr drops links and
 * image maps. Each row carries a name printed on failure, so one failing row does not hide the
 * others.
 */
#include "web/DescClean.h"

#include <gtest/gtest.h>

using namespace Web;

namespace {
// n keeps blocks apart: n=1 gives the anchors recommend_start_1 and recommend_end_1 around "REC
// 1".
QString recommendBlock(int n)
{
    return QStringLiteral("<a name=\"recommend_start_%1\"></a><p>REC %1</p><a name=\"recommend_end_%1\"></a>").arg(n);
}
// The div's title carries GROUP@ and its closing anchor GROUP#, with the same id, for example g1.
QString groupBlock(int n)
{
    return QStringLiteral("<div title=\"GROUP@g%1\">group %1<a name=\"GROUP#g%1\"></a></div>").arg(n);
}
const QString kGroup = groupBlock(1);
// An anchor without "start" is its own end tag: the first pair encloses
// nothing, so the pair around X stays too.
const QString kEmptyFirst = QStringLiteral("<a name=\"recommend_a\"></a><a name=\"recommend_a\"></a>"
                                           "X<a name=\"recommend_a\"></a>");
} // namespace

// A block is removed with everything between its markers. A _start marker with no matching _end is
// left untouched. In the kEmptyFirst row the recommend_a anchors all stay, yet the group block
// after them is still removed.
TEST(DescClean, DelRecommendStrKinds)
{
    const struct {
        const char *name;
        QString input, expected;
    } cases[] = {
        {"named anchors", "A" + recommendBlock(1) + "B", "AB"},
        {"comment recommendations",
         "A<a name=\"cmtRecommen_start\"></a>x<a name=\"cmtRecommen_end\"></a>B", "AB"},
        {"_start/_end pair", "A<div class=\"x_start\">promo</div><div class=\"x_end\">B", "AB"},
        {"_start without _end stays", "A<img src=\"a_start.jpg\">B", "A<img src=\"a_start.jpg\">B"},
        {"group div", "A" + kGroup + "B", "AB"},
        {"empty block ends its kind, later kinds go on", kEmptyFirst + kGroup + "B", kEmptyFirst + "B"},
        {"no blocks", "<p>plain</p>", "<p>plain</p>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DelRecommendStr(c.input), c.expected) << c.name;
}

// Ten group blocks go in, and only the first nine are removed, so removal of one kind stops after
// nine blocks.
TEST(DescClean, DelRecommendStrStopsAfterNineOfAKind)
{
    QString text = QStringLiteral("head");
    for (int n = 1; n <= 10; ++n)
        text += groupBlock(n);
    text += QStringLiteral("tail");
    EXPECT_EQ(DelRecommendStr(text), "head" + groupBlock(10) + "tail");
}

// The lazy address is copied into src and data-ks-lazyload is kept. Text outside tags, like the
// leading s.gif, is untouched. The last tag, with a newline between img and src, comes out
// unchanged.
TEST(DescClean, UpdateImgSrcTable)
{
    const struct {
        const char *name;
        QString input, expected;
    } cases[] = {
        {"double quotes", "<p><img src=\"spacer.gif\" data-ks-lazyload=\"real.jpg\"></p>",
         "<p><img src=\"real.jpg\" data-ks-lazyload=\"real.jpg\"></p>"},
        {"single quotes", "<IMG SRC='s.gif' data-ks-lazyload='r.jpg'/>", "<IMG SRC='r.jpg' data-ks-lazyload='r.jpg'/>"},
        {"no lazy address", "<img src=\"a.jpg\">spacer.gif", "<img src=\"a.jpg\">spacer.gif"},
        {"several tags, text outside kept",
         "s.gif<img src=\"s.gif\" data-ks-lazyload=\"1.jpg\"><img src=\"s2.gif\"\ndata-ks-lazyload=\"2.jpg\"><img\nsrc=\"s.gif\" data-ks-lazyload=\"3.jpg\">",
         "s.gif<img src=\"1.jpg\" data-ks-lazyload=\"1.jpg\"><img src=\"2.jpg\"\ndata-ks-lazyload=\"2.jpg\"><img\nsrc=\"s.gif\" data-ks-lazyload=\"3.jpg\">"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateImgSrc(c.input), c.expected) << c.name;
}

// The tag's src is replaced by the lazy address, written lower case in double quotes whatever the
// input used, and data-ks-lazyload is dropped. A tag without src gains one. data-src is not taken
// for src, and an empty lazy address leaves the whole tag alone.
TEST(DescClean, ResolveLazyPicturesTable)
{
    const struct {
        const char *name;
        QString input, expected;
    } cases[] = {
        {"placeholder src, lazy address after it",
         "<p><img src=\"http://h/3_spaceball.gif\" data-ks-lazyload=\"http://h/real.jpg\" alt=\"x\"></p>",
         "<p><img src=\"http://h/real.jpg\" alt=\"x\"></p>"},
        {"lazy address first, single quotes, upper case", "<IMG DATA-KS-LAZYLOAD='http://h/r.jpg' SRC='s.gif'>",
         "<IMG src=\"http://h/r.jpg\">"},
        {"no src at all", "<img data-ks-lazyload=\"http://h/r.jpg\" width=\"9\">",
         "<img src=\"http://h/r.jpg\" width=\"9\">"},
        {"data-src is not src", "<img data-src=\"d.gif\" src=\"s.gif\" data-ks-lazyload=r.jpg>",
         "<img data-src=\"d.gif\" src=\"r.jpg\">"},
        {"empty lazy address keeps the tag", "<img src=\"a.jpg\" data-ks-lazyload=\"\">",
         "<img src=\"a.jpg\" data-ks-lazyload=\"\">"},
        {"text outside tags kept", "data-ks-lazyload=\"x\" <img src=\"a.jpg\">", "data-ks-lazyload=\"x\" <img src=\"a.jpg\">"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveLazyPictures(c.input), c.expected) << c.name;
}

// Blank input gives an empty string. Without delContent, opening tags <a ...> and <A ...> are
// removed, but one with a newline before href is not, and only the lower-case end tag goes. With
// delContent a link's content goes too. A map and the image that uses it are removed, while other
// images and an unterminated map stay.
TEST(DescClean, DeleteLinkFromStrTable)
{
    // An image pointing at the map through usemap, followed by the map itself.
    const QString map = QStringLiteral("<img src=\"m.jpg\" usemap=\"#m\"><map name=\"m\"><area href=\"x\"></map>");
    const struct {
        const char *name;
        QString input;
        bool delContent;
        QString expected;
    } cases[] = {
        {"blank", " \r\n", false, ""},
        {"tags only, upper-case end tag stays", "<a href=\"x\">text</a> and <A\nhref=\"z\"> <A href=\"y\">T</A>", false,
         "text and <A\nhref=\"z\"> T</A>"},
        {"links with their content", "<a href=\"x\"><img src=\"p.jpg\"></a>rest", true, "rest"},
        {"image map and its picture", "before" + map + "<img src=\"keep.jpg\">after", false,
         "before<img src=\"keep.jpg\">after"},
        {"unterminated map stays", "before<map name=\"m\"><area href=\"x\">tail", false,
         "before<map name=\"m\"><area href=\"x\">tail"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeleteLinkFromStr(c.input, c.delContent), c.expected) << c.name;
}
