#include "web/Encoding.h"

#include <gtest/gtest.h>

using namespace Web;

namespace {
struct Case {
    QString input, expected;
};

// fn is a plain function pointer, so only a non-overloaded function with exactly this signature
// fits. The function's name and the row's input are printed on failure.
void expectTable(QString (*fn)(QStringView), std::initializer_list<Case> cases, const char *what)
{
    for (const auto &c : cases)
        EXPECT_EQ(fn(c.input), c.expected) << what << ": " << qPrintable(c.input);
}
} // namespace

TEST(Encoding, GbkRoundTripAndUnmappable)
{
    const QString text = QStringLiteral("中文ABC€\u3000é");
    EXPECT_EQ(FromAnsi(ToAnsi(text)), text);
    EXPECT_EQ(ToAnsi(u"中a"), QByteArray("\xD6\xD0" "a"));
    // A character GBK cannot hold becomes one '?', as the emoji (two UTF-16 units) and ß each give
    // a single '?'.
    EXPECT_EQ(ToAnsi(u"a😀ßb"), QByteArray("a??b"));
    EXPECT_EQ(FromAnsi(QByteArray("\xCE\xC4\xD7\xD6")), QStringLiteral("文字"));
}

TEST(Encoding, HasDoubleByteCharTable)
{
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {"abc", false}, {"abc中", true}, {"\u3000", true}, {"é", true}, // pinyin letters are in GBK
        {"😀", false},  {"€", false},    {"ß", false},     {"ｱ", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HasDoubleByteChar(c.text), c.expected) << qPrintable(c.text);
}

TEST(Encoding, DecodeUnicodeEscapesTable)
{
    expectTable(DecodeUnicodeEscapes,
                {
                    {"\\u4e2d\\u6587abc", "中文abc"},
                    {"\\u4E2Dz", "中z"},
                    {"\\U4e2d", "\\U4e2d"},
                    {"\\u4e2", "\\u4e2"},
                    {"x\\u12G4y", "x\\u12G4y"},
                    {"end\\u", "end\\u"},
                    {"\\ud83d\\ude00", "😀"},
                    {"\\u005cu0041", "\\u0041"}, // an escaped backslash does not start a new escape
                    {"no escapes", "no escapes"},
                },
                "DecodeUnicodeEscapes");
}

TEST(Encoding, DecodeHexCodeUnits)
{
    // Surrounding whitespace is accepted. A bad digit or a short group gives an empty string with
    // ok false.
    bool ok = false;
    EXPECT_EQ(DecodeHexCodeUnits(u" \\u4e2d\\u6587 ", &ok), QStringLiteral("中文"));
    EXPECT_TRUE(ok);
    for (const QString bad : {QStringLiteral("\\u12G4"), QStringLiteral("\\u123")}) {
        EXPECT_EQ(DecodeHexCodeUnits(bad, &ok), QString());
        EXPECT_FALSE(ok) << qPrintable(bad);
    }
}

TEST(Encoding, DecodeNumericEntitiesTable)
{
    // A reference needs its closing semicolon: &#65&#66; gives &#65B. Zero, empty or non-digit
    // bodies, values above U+10FFFF (1114112 is 0x110000) and numbers too long to hold stay as
    // written. Leading zeros are allowed, a surrogate pair written as two references becomes one
    // character, and named entities are untouched.
    expectTable(DecodeNumericEntities,
                {
                    {"&#20013;&#x6587;&#X6587;", "中文文"},
                    {"a&#0;b", "a&#0;b"},
                    {"&#abc;", "&#abc;"},
                    {"&#x;", "&#x;"},
                    {"x &#65", "x &#65"},
                    {"&#65&#66;", "&#65B"},
                    {"&#128512;", "😀"},
                    {"&#55357;&#56832;", "😀"}, // a pair written as two references
                    {"&#1114112;", "&#1114112;"},
                    {"&#0000000065;", "A"},
                    {"&#99999999999999999999;", "&#99999999999999999999;"},
                    {"&amp; x;y &lt;", "&amp; x;y &lt;"},
                },
                "DecodeNumericEntities");
}

TEST(Encoding, FormEncodingTable)
{
    // Space becomes '+', UTF-8 bytes are escaped in upper-case hex, and the listed punctuation
    // passes through while &=/?~%+ are escaped. FormDecode takes lower-case hex and leaves
    // malformed or cut-off escapes as written. The last check is a round trip through both.
    expectTable(FormEncode,
                {
                    {"a b", "a+b"},
                    {"中", "%E4%B8%AD"},
                    {"!$'()*-.@_", "!$'()*-.@_"},
                    {"&=/?~%+", "%26%3D%2F%3F%7E%25%2B"},
                    {"😀", "%F0%9F%98%80"},
                },
                "FormEncode");
    expectTable(FormDecode,
                {
                    {"a+b%E4%B8%AD", "a b中"},
                    {"%e4%b8%ad", "中"},
                    {"100%", "100%"},
                    {"%zz%4", "%zz%4"},
                },
                "FormDecode");
    const QString words = QStringLiteral("连衣裙 2024 新款&a=b");
    EXPECT_EQ(FormDecode(FormEncode(words)), words);
}

TEST(Encoding, PerCharAndPerByteEncodings)
{
    // Each UTF-16 unit is written as unpadded hex, so 中 (U+4E2D) gives %4E2D and U+0100 gives
    // %100, and '-' is escaped too. UrlEncodeBytes escapes bytes, with the unmappable emoji
    // becoming an escaped '?'. UrlDecodeAnsi trims the outer spaces and turns '+' into a space.
    expectTable(UrlEncodeChars,
                {{"a b中-", "a+b%4E2D%2D"}, {"\n", "%0A"}, {"é", "%E9"}, {"\u0100", "%100"}},
                "UrlEncodeChars");
    expectTable(UrlEncodeBytes, {{"中 a", "%D6%D0+a"}, {"😀", "%3F"}, {"-", "%2D"}}, "UrlEncodeBytes");
    expectTable(UrlDecodeAnsi, {{" %E4%B8%AD+x ", "中 x"}, {"a%2Fb", "a/b"}}, "UrlDecodeAnsi");
}

TEST(Encoding, Utf8HexForms)
{
    // Utf8Hex writes the UTF-8 bytes as unseparated lower-case hex: 'A' is 41 and 中 is e4b8ad.
    // Utf8PercentEncode puts % before each byte. HexUtf8Decode reads either case back, and the
    // round trip includes an emoji.
    EXPECT_EQ(Utf8Hex(u"A中"), QStringLiteral("41e4b8ad"));
    EXPECT_EQ(Utf8PercentEncode(u"A中"), QStringLiteral("%41%e4%b8%ad"));
    EXPECT_EQ(HexUtf8Decode(u"e4b8ad41"), QStringLiteral("中A"));
    EXPECT_EQ(HexUtf8Decode(u"E4B8AD"), QStringLiteral("中"));
    const QString mixed = QStringLiteral("店铺 😀 x");
    EXPECT_EQ(HexUtf8Decode(Utf8Hex(mixed)), mixed);
}
