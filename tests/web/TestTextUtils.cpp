/*
 * Checks the text helpers by tables and against the plain reference search from
 * NaiveIndexOfText.h. Marker searches fold only ASCII letters, so sharp s, the Kelvin sign,
 * accented and full-width letters must match exactly. Trimming and case changes likewise leave
 * non-ASCII characters alone. The numeric helpers are pinned at their edges (halves, huge values,
 * NaN, stray characters and bad digits), and unique ids must stay 32 hex digits without repeats.
 */
#include "web/TextUtils.h"

#include "web/NaiveIndexOfText.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>

#include <cmath>
#include <limits>

using namespace Web;

namespace {

struct BetweenCase {
    const char *name;
    QString text, start, end, expected;
};

} // namespace

// Trim strips control characters and the ASCII space from both ends, \x01 and \x1f included, and
// IsBlank follows the same rule.
TEST(TextUtils, TrimRemovesControlAndSpaceOnly)
{
    EXPECT_EQ(Trim(QStringLiteral(" \t\r\n\x01" "abc d\x1f ")), QStringLiteral("abc d"));
    // Ideographic and non-breaking spaces are content, not blanks.
    EXPECT_EQ(Trim(QStringLiteral("\u3000abc\u00a0")), QStringLiteral("\u3000abc\u00a0"));
    EXPECT_EQ(Trim(QStringLiteral(" \n ")), QString());
    EXPECT_TRUE(IsBlank(QStringLiteral(" \t")));
    EXPECT_FALSE(IsBlank(QStringLiteral("\u3000")));
}

TEST(TextUtils, CaseChangesTouchAsciiLettersOnly)
{
    // Only a-z and A-Z change; their neighbours @, `, [ and {, and letters such as ß, é and
    // full-width ａ, keep their form.
    EXPECT_EQ(AsciiUpper(QStringLiteral("straße abcxyz@`[{é中ａ")), QStringLiteral("STRAßE ABCXYZ@`[{é中ａ"));
    EXPECT_EQ(AsciiLower(QStringLiteral("STRASSE ẞ Ä ABC@[")), QStringLiteral("strasse ẞ Ä abc@["));
}

// TextBetween finds the start marker ignoring ASCII case, then the first end marker after the
// start marker's last character, and returns the exact text between them. An empty start means the
// text's beginning and an empty end means its end, so "abc;def;" with start ";" gives "def;". Both
// markers empty, or a missing marker, give empty text.
TEST(TextUtils, TextBetweenTable)
{
    const QString filler(2000, QLatin1Char('x'));
    const BetweenCase cases[] = {
        {"upper marker finds lower text", "<div class=Price>12</div>", "<DIV CLASS=price>", "</DIV>", "12"},
        {"lower marker finds upper text", "<TITLE>Shop</TITLE>", "<title>", "</title>", "Shop"},
        {"piece keeps case and blanks", "x name= AbC ;", "NAME=", ";", " AbC "},
        {"Chinese markers", "价格：12元", "价格：", "元", "12"},
        {"first start marker wins", "a=1;a=2;", "a=", ";", "1"},
        {"end before start only", "end here then start and", "START", "END", ""},
        {"start missing", "abc;", "x", ";", ""},
        {"end directly after start", "a[]b", "[", "]", ""},
        {"end cannot overlap start", "<a>", "<a", "a>", ""},
        {"empty start: before first end", "abc;def;", "", ";", "abc"},
        {"empty end: after first start", "abc;def;", ";", "", "def;"},
        {"both empty", "abc", "", "", ""},
        {"empty text", "", "a", "b", ""},
        {"non-ASCII letters are exact", "Äb=1;", "äB=", ";", ""},
        {"sharp s is not SS", "STRASSE=1;", "straße=", ";", ""},
        {"Kelvin sign is not K", "\u212Aey=1;", "key=", ";", ""},
        {"full-width letters are exact", "ＡＢ=1;", "ａｂ=", ";", ""},
        {"@ and backtick differ", "x`y;", "@", ";", ""},
        {"brackets and braces differ", "[x]", "{", "}", ""},
        {"marker far into a long page", filler + "ItemId\":\"555\"" + filler, "itemid\":\"", "\"", "555"},
        {"surrogates around markers", "😀id=7😀", "ID=", "😀", "7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected) << c.name;
}

TEST(TextUtils, IndexOfTextAgreesWithPlainDefinition)
{
    // Small alphabets with case pairs and look-alikes make near misses common;
    // lengths cross the 8-character blocks of the fast path.
    const QString alphabet = QStringLiteral("aAbB@`[{ßſ\u212A中<\"");
    QRandomGenerator rng(4711);
    auto randomText = [&](int len) {
        QString s;
        for (int i = 0; i < len; ++i)
            s.append(alphabet[rng.bounded(int(alphabet.size()))]);
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(rng.bounded(0, 48));
        const QString needle = randomText(rng.bounded(1, 6));
        // from runs from 0 to 3 while texts may be shorter, so starts past the end are tried as
        // well.
        const qsizetype from = rng.bounded(0, 4);
        ASSERT_EQ(IndexOfText(text, needle, from), naiveIndexOfText(text, needle, from))
            << qPrintable(text) << " / " << qPrintable(needle) << " from " << from;
    }
    // An empty needle is found at from while from lies inside the text; from 4 in a 3-character
    // text gives -1.
    EXPECT_EQ(IndexOfText(u"abc", u"", 1), 1);
    EXPECT_EQ(IndexOfText(u"abc", u"", 4), -1);
    EXPECT_EQ(IndexOfText(u"abc", u"c", 7), -1);
    EXPECT_TRUE(ContainsText(u"<MAP name=x>", u"<map "));
}

// PosOfNth counts positions from 1, and 0 means not found: in "a,b,c" the second comma is at 4.
// Hits do not overlap, case is exact, and an empty needle or an n of 0 gives 0.
TEST(TextUtils, PosOfNthTable)
{
    struct {
        QString text, needle;
        int n;
        qsizetype expected;
    } const cases[] = {
        {"a,b,c", ",", 1, 2}, {"a,b,c", ",", 2, 4}, {"a,b,c", ",", 3, 0},
        {"aaaa", "aa", 2, 3},  // hits do not overlap
        {"aaaa", "aa", 3, 0}, {"A a", "a", 1, 3}, // exact case
        {"abc", "", 1, 0},     {"abc", "a", 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PosOfNth(c.text, c.needle, c.n), c.expected) << qPrintable(c.text) << " " << c.n;
}

// TwoDigits keeps the last two digits and pads with a zero; ReverseText keeps each surrogate pair
// in order, so the emoji stays whole.
TEST(TextUtils, SmallConversions)
{
    EXPECT_EQ(TwoDigits(7), QStringLiteral("07"));
    EXPECT_EQ(TwoDigits(0), QStringLiteral("00"));
    EXPECT_EQ(TwoDigits(42), QStringLiteral("42"));
    EXPECT_EQ(TwoDigits(123), QStringLiteral("23"));
    EXPECT_EQ(ReverseText(u"abc中"), QStringLiteral("中cba"));
    EXPECT_EQ(ReverseText(u"a😀b"), QStringLiteral("b😀a"));
    EXPECT_EQ(ReverseText(u""), QString());
}

// Halves round toward positive infinity, so -2.5 gives -2. 0.49999999999999994 must give 0, even
// though adding 0.5 to it in double rounds to 1. Values beyond qint64 clamp to its limits, and NaN
// gives 0.
TEST(TextUtils, RoundHalfUpTable)
{
    const struct {
        double x;
        qint64 expected;
    } cases[] = {
        {0.5, 1}, {1.5, 2}, {2.5, 3}, {2.4999999, 2}, {0.49999999999999994, 0}, {3.0, 3}, {0.0, 0},
        {99.99, 100}, {-0.5, 0}, {-2.5, -2}, {-2.7, -2}, {1e300, std::numeric_limits<qint64>::max()},
        {-1e300, std::numeric_limits<qint64>::min()}, {std::nan(""), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundHalfUp(c.x), c.expected) << c.x;
}

// Only ASCII digits and one dot are kept, so ¥ and 元, commas and the minus sign are skipped, and
// "1e3" reads as 13. A second dot, full-width digits or no digits at all give the default.
TEST(TextUtils, NumberFromTextTable)
{
    const struct {
        QString text;
        double def, expected;
    } cases[] = {
        {"¥12.50元", 0, 12.5}, {"-3.5", 0, 3.5},    {"1,234.5", 0, 1234.5}, {".5", 0, 0.5},
        {"abc", 7, 7},         {"", 4, 4},          {"1.2.3", 9, 9},        {"１２", 3, 3},
        {"1e3", 0, 13},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(NumberFromText(c.text, c.def), c.expected) << qPrintable(c.text);
}

// Blanks are trimmed and characters that are not hex digits are skipped, so "G1" gives 1 and "zz"
// gives 0.
TEST(TextUtils, HexToIntTable)
{
    const struct {
        QString text;
        qint64 expected;
    } cases[] = {
        {"ff", 255}, {" 1A\t", 26}, {"", 0}, {"G1", 1}, {"zz", 0}, {"7FFFFFFF", 0x7FFFFFFF}, {"100", 256},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexToInt(c.text), c.expected) << qPrintable(c.text);
    EXPECT_EQ(HexDigitValue(u'f'), 15);
    EXPECT_EQ(HexDigitValue(u'g'), -1);
}

// Ids made from the same text never repeat across 2000 calls. They are 32 hex digits, upper case
// by default and lower case with HexCase::Lower, whether the text is long, non-ASCII or empty.
TEST(TextUtils, NewUniqueIdIsHexAndNeverRepeats)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = NewUniqueId(QStringLiteral("same text"));
        ASSERT_EQ(id.size(), 32);
        ASSERT_EQ(id, AsciiUpper(id));
        for (QChar c : id)
            ASSERT_NE(HexDigitValue(c.unicode()), -1) << qPrintable(id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
    // Lower case: the same kind of digits; a long or non-ASCII text too.
    for (const QString &text : {QString(300, u'a'), QStringLiteral("宝贝.jpg"), QString()}) {
        const QString lower = NewUniqueId(text, HexCase::Lower);
        ASSERT_EQ(lower.size(), 32);
        EXPECT_EQ(lower, AsciiLower(lower));
        EXPECT_FALSE(seen.contains(AsciiUpper(lower)));
    }
}

// The helpers accept markers as char literals, QLatin1String or UTF-16 literals. Positions differ
// in base: PosOfNth counts from 1, so the second TITLE, at index 11, gives 12. IndexOfText counts
// from 0 and finds 价格 at 17, right after the 17 characters of <TITLE>店铺</TITLE>.
TEST(TextUtils, MarkersInAnyStringForm)
{
    const QString page = QStringLiteral("<TITLE>店铺</TITLE>价格：12元");
    EXPECT_EQ(TextBetween(page, "<title>", "</title>"), QStringLiteral("店铺"));
    EXPECT_EQ(TextBetween(page, "价格：", "元"), QStringLiteral("12"));
    EXPECT_EQ(TextBetween(page, QLatin1String("<title>"), u"</title>"), QStringLiteral("店铺"));
    EXPECT_EQ(PosOfNth(page, "TITLE", 2), 12);
    EXPECT_EQ(IndexOfText(page, "价格", 3), 17);
}
