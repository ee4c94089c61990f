/*
 * Tests DescEdit's operations on HTML descriptions by exact output: removing links and image maps,
 * building a property block, inserting code, deleting or keeping pictures, removing tables,
 * cutting at a marker, and replacing text whole or line by line.
 */
#include "edit/DescEdit.h"

#include <gtest/gtest.h>

using namespace Edit;

namespace {
// Two links with different tag case and quote style, the second wrapping an image, with text
// between them.
const QString kTwoLinks = QStringLiteral("<p>A<a href=\"x\">first</a> between <A HREF='y'><img src=\"1.jpg\"></A>B</p>");
const QString kMap = QStringLiteral("<img src=\"m.jpg\" usemap=\"#m\"><map name=\"m\"><area href=\"z\"></map>end");
// Gives n text paragraphs tN each followed by picture N.jpg; for n=2: <p>t1</p><img
// src="1.jpg"><p>t2</p><img src="2.jpg">.
QString pictures(int n)
{
    QString s;
    for (int i = 1; i <= n; ++i)
        s += QStringLiteral("<p>t%1</p><img src=\"%1.jpg\">").arg(i);
    return s;
}
} // namespace

TEST(DescEdit, Links)
{
    EXPECT_EQ(removeLinks(kTwoLinks), "<p>Afirst between <img src=\"1.jpg\">B</p>");
    // Each link goes alone: the text between the two stays.
    EXPECT_EQ(removeLinksWithContent(kTwoLinks), "<p>A between B</p>");
    // removeLinks drops the map element but keeps the image; the with-content form drops the image
    // that uses the map too.
    EXPECT_EQ(removeLinks(kMap), "<img src=\"m.jpg\" usemap=\"#m\">end");
    EXPECT_EQ(removeLinksWithContent(kMap), "end");
    // An unterminated map stays with the rest.
    EXPECT_EQ(removeLinks("a<map name=x>rest"), "a<map name=x>rest");
    EXPECT_FALSE(hasLinks("<p>plain</p>"));
    EXPECT_TRUE(hasLinks(kMap));
}

TEST(DescEdit, PropertyBlock)
{
    // The input repeats 颜色, gives 材质 only a space, quotes a value holding a space and ends with a
    // nameless entry: repeats merge into one line, the blank one is dropped.
    const QString block = propertyBlock("颜色=红色;颜色=蓝色;尺码=L;材质= ;\"品牌=Big Name\";=x");
    EXPECT_TRUE(block.startsWith(QString::fromUtf16(kPropertyStart)));
    EXPECT_TRUE(block.endsWith(QString::fromUtf16(kPropertyEnd)));
    EXPECT_TRUE(block.contains("颜色：红色 蓝色</DIV>"));
    EXPECT_TRUE(block.contains("品牌：Big Name</DIV>"));
    EXPECT_FALSE(block.contains("材质"));
    EXPECT_EQ(block.count("<BR>"), 2);   // after the third property, and after the block
    EXPECT_TRUE(hasPropertyBlock(block + "desc"));
    EXPECT_EQ(propertyBlock(""), "");
}

TEST(DescEdit, InsertCode)
{
    const QString d = pictures(2);
    const struct {
        const char *name;
        InsertAt at;
        int n;
        QString expected;
    } cases[] = {
        {"top", InsertAt::Top, 1, "X" + d},
        {"bottom", InsertAt::Bottom, 1, d + "X"},
        {"before the 2nd picture", InsertAt::BeforePicture, 2,
         "<p>t1</p><img src=\"1.jpg\"><p>t2</p>X<img src=\"2.jpg\">"},
        {"after the 1st picture", InsertAt::AfterPicture, 1, "<p>t1</p><img src=\"1.jpg\">X<p>t2</p><img src=\"2.jpg\">"},
        {"after a 3rd picture that is not there", InsertAt::AfterPicture, 3, d},
    };
    // Picture numbers count from 1; inserting after picture 3 of 2 returns the description
    // unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(insertCode(d, "X", c.at, c.n), c.expected) << c.name;
    EXPECT_EQ(fillCode("{链接}|{编号}|{标题}|{旺旺}", {"u", "1", "t", "w"}), "u|1|t|w");
}

TEST(DescEdit, Pictures)
{
    const QString d = pictures(5);
    // Lists which of the five pictures survive, e.g. "3,4,5".
    const auto left = [](const QString &s) {
        QStringList n;
        for (int i = 1; i <= 5; ++i)
            if (s.contains(QStringLiteral("\"%1.jpg\"").arg(i)))
                n << QString::number(i);
        return n.join(u',');
    };
    const struct {
        PictureAction action;
        PictureEnd end;
        int count;
        QString kept;
    } cases[] = {
        {PictureAction::Delete, PictureEnd::Front, 2, "3,4,5"},
        {PictureAction::Delete, PictureEnd::Back, 2, "1,2,3"},
        {PictureAction::Delete, PictureEnd::Front, 9, ""},
        {PictureAction::Keep, PictureEnd::Front, 2, "1,2"},
        {PictureAction::Keep, PictureEnd::Back, 2, "4,5"},
        {PictureAction::Keep, PictureEnd::Back, 7, "1,2,3,4,5"},
    };
    // Counts past the end saturate: deleting 9 removes all five and keeping 7 keeps all five,
    // while the five text paragraphs always stay.
    for (const auto &c : cases) {
        const QString got = editPictures(d, c.action, c.end, c.count);
        EXPECT_EQ(left(got), c.kept) << int(c.action) << int(c.end) << c.count;
        EXPECT_EQ(got.count("<p>t"), 5);   // text stays
    }
    EXPECT_EQ(keepOnlyPictures("<p>x</p><img src=\"a.jpg\" /><b>y</b><IMG src=\"b.jpg\"/><img src=\"c.jpg\">"),
              "<img src=\"a.jpg\" /><br>\r\n<IMG src=\"b.jpg\"/><br>\r\n");
    EXPECT_EQ(keepOnlyPictures("<p>no pictures</p>"), "<p>no pictures</p>");
}

TEST(DescEdit, TablesAndCuts)
{
    EXPECT_EQ(removeTables("a<table class=x><tr><td>1</td></tr></table>b<TABLE border=1>c</TABLE>d"), "abd");
    EXPECT_EQ(removeTables("lost</td></tr></table>kept"), "kept");   // a stray end loses what is before it

    const QString d = "head<!--cut-->tail";
    // Before keeps from the marker on and After keeps up to it; the flag also drops the marker
    // itself.
    EXPECT_EQ(cutAtCode(d, "<!--cut-->", CutAt::Before, false), "<!--cut-->tail");
    EXPECT_EQ(cutAtCode(d, "<!--cut-->", CutAt::Before, true), "tail");
    EXPECT_EQ(cutAtCode(d, "<!--cut-->", CutAt::After, false), "head<!--cut-->");
    EXPECT_EQ(cutAtCode(d, "<!--cut-->", CutAt::After, true), "head");
    EXPECT_EQ(cutAtCode(d, "<!--CUT-->", CutAt::After, true), d);   // exact only
}

TEST(DescEdit, Replace)
{
    const QString d = "Red red 包邮 blue";
    const struct {
        const char *name;
        QString left, right;
        bool lines;
        QString expected;
    } cases[] = {
        {"whole text, any case", "RED", "绿", false, "绿 绿 包邮 blue"},
        {"empty search text changes nothing", "", "X", false, d},
        {"line i by line i", "red\r\nblue\r\n", "1\r\n2\r\n", true, "1 1 包邮 2"},
        {"short right box repeats its last line", "red\n包邮\nblue", "1\n2", true, "1 1 2 2"},
        {"empty right box deletes", "包邮\n", "", true, "Red red  blue"},
        {"empty left lines change nothing", "\n\nblue", "x\ny\nz", true, "Red red 包邮 z"},
    };
    // Line i on the left is replaced by line i on the right: with left red/包邮/blue and right 1/2,
    // red becomes 1 and both 包邮 and blue take 2. Empty left lines are skipped but still count, so
    // blue, the third line, takes z.
    for (const auto &c : cases)
        EXPECT_EQ(replaceCode(d, c.left, c.right, c.lines), c.expected) << c.name;
}
