// Finding and rewriting description and mobile-description pictures.
#include "pictures/DescPictures.h"

#include <gtest/gtest.h>

using namespace Pictures;

namespace {
// Converts to std::string so that a failed comparison prints the two texts readably.
std::string s(const QString &t) { return t.toStdString(); }
}

// Picture addresses come from img src, from a background attribute and from a CSS url(), in the
// order they appear and with repeats kept. Quotes are optional and case does not matter.
TEST(DescPictures, FindsTheThreeForms)
{
    struct Case {
        const char *description;
        QStringList expected;
    };
    // Each case pairs a description with the exact list expected from it. The last case lists
    // forms that must give nothing.
    const Case cases[] = {
        {R"(<p><img src="https://img.alicdn.com/a.jpg" width=10></p>)", {"https://img.alicdn.com/a.jpg"}},
        {R"(<IMG alt=x SRC='http://img.alicdn.com/b.jpg'>)", {"http://img.alicdn.com/b.jpg"}},
        {R"(<img src=http://img.alicdn.com/c.jpg width=5>)", {"http://img.alicdn.com/c.jpg"}},
        {R"(<td background="http://img.alicdn.com/bg.gif" width=3>)", {"http://img.alicdn.com/bg.gif"}},
        {R"x(<div style="background-image:url(http://img.alicdn.com/u.png)">)x", {"http://img.alicdn.com/u.png"}},
        {R"(<img src="FILE:///C:\k\data\1_a.jpg">)", {R"(FILE:///C:\k\data\1_a.jpg)"}},
        // line breaks inside a tag, several pictures, the same one twice
        {"<img src=\"http://x.cn/1.jpg\"\n><img class=a\n src=\"http://x.cn/2.jpg\"> <img src=\"http://x.cn/1.jpg\">",
         {"http://x.cn/1.jpg", "http://x.cn/2.jpg", "http://x.cn/1.jpg"}},
        // ignored: no address, a bare scheme, a relative picture, an anchor
        {R"(<img src=""><img src="http://"><img src="/rel.jpg"><a href="http://x.cn/">x</a>)", {}},
    };
    // The description is streamed into the failure message so that a failing case can be
    // identified.
    for (const Case &c : cases)
        EXPECT_EQ(descriptionPictures(QString::fromUtf8(c.description)), c.expected) << c.description;
}

// Only the address as a whole is replaced. A longer address that merely starts with it stays,
// while the upper-case spelling of the same address is replaced.
TEST(DescPictures, ReplacesWholeAddressesOnly)
{
    const QString desc = QStringLiteral(
        R"(<img src="http://x.cn/a.jpg"><img src="http://x.cn/a.jpg_60x60.jpg"><img src="HTTP://X.CN/A.JPG">)");
    // Here the closing quote marks where the address ends, which is why "a.jpg_60x60.jpg" is left
    // alone.
    EXPECT_EQ(s(replacePicture(desc, QStringLiteral("http://x.cn/a.jpg"), QStringLiteral("FILE:///d/1_a.jpg"))),
              R"(<img src="FILE:///d/1_a.jpg"><img src="http://x.cn/a.jpg_60x60.jpg"><img src="FILE:///d/1_a.jpg">)");
    // Without a quote after it, every occurrence.
    EXPECT_EQ(s(replacePicture(QStringLiteral("<img src=http://x.cn/b.jpg> http://x.cn/b.jpg"),
                               QStringLiteral("http://x.cn/b.jpg"), QStringLiteral("N"))),
              "<img src=N> N");
}

// Mobile pictures are the trimmed bodies of img elements, covering remote addresses, Windows paths
// and Unix paths. A body that is not an address, such as "spacer", is skipped.
TEST(DescPictures, MobileForms)
{
    const MobilePictures m = mobilePictures(QStringLiteral(
        "<wapDesc><img size=\"750x500\">http://img.alicdn.com/m1.jpg</img><txt>x</txt>"
        "<img> https://img.alicdn.com/m2.jpg </img><img>C:\\k\\1001_m.jpg</img><img>/k/data/1002_m.jpg</img>"
        "<img>spacer</img></wapDesc>"));
    EXPECT_EQ(m.addresses, (QStringList{"http://img.alicdn.com/m1.jpg", "https://img.alicdn.com/m2.jpg",
                                        "C:\\k\\1001_m.jpg", "/k/data/1002_m.jpg"}));
    // The normalised text drops the size attribute from the img tag.
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("<wapDesc><img>http://img.alicdn.com/m1.jpg</img>")));
    // Removing a picture removes its whole img element and leaves every other element as it was.
    EXPECT_EQ(s(removeMobilePicture(m.text, QStringLiteral("http://img.alicdn.com/m1.jpg"))),
              "<wapDesc><txt>x</txt><img> https://img.alicdn.com/m2.jpg </img><img>C:\\k\\1001_m.jpg</img>"
              "<img>/k/data/1002_m.jpg</img><img>spacer</img></wapDesc>");
}

// Both a Unix path and a drive-letter path turn into a FILE link and come back from it unchanged.
TEST(DescPictures, FileLinksRoundTrip)
{
    for (const QString &path : {QStringLiteral("/home/u/k/data/S_ItemPic/1/1_a.jpg"), QStringLiteral("C:/k/d/1_a.jpg")}) {
        const QString link = fileLink(path);
        EXPECT_TRUE(link.startsWith(QStringLiteral("FILE:///")));
        // There are exactly three slashes, even for a path that already starts with "/".
        EXPECT_FALSE(link.startsWith(QStringLiteral("FILE:////")));
        EXPECT_EQ(localPathOfLink(link), path);
        // The finder takes the link back out of a description whole.
        EXPECT_EQ(descriptionPictures(QStringLiteral("<img src=\"") + link + QStringLiteral("\">")),
                  QStringList{link});
    }
    // An address that is not a file link gives an empty path.
    EXPECT_TRUE(localPathOfLink(QStringLiteral("http://x.cn/a.jpg")).isEmpty());
}
