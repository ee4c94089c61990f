/*
 * Pins the scrambled form of a short text and its reverse, checks that unscrambling accepts
 * lower-case hex, and round-trips a mixed text for three offsets. Characters that do not shift
 * into one byte, odd-length or non-hex text, and empty input each yield an empty string.
 */
#include "web/Scrambler.h"

#include <gtest/gtest.h>

using namespace Web;

TEST(Scrambler, KnownFormAndRoundTrip)
{
    // 'A'-3 = 0x3E, 'B'-3 = 0x3F -> "3E3F", reversed.
    EXPECT_EQ(ScrambleText(u"AB", 3), QStringLiteral("F3E3"));
    EXPECT_EQ(UnscrambleText(u"F3E3", 3), QStringLiteral("AB"));
    EXPECT_EQ(UnscrambleText(u"f3e3", 3), QStringLiteral("AB"));
    for (const int offset : {kScrambleOffset, 0, 9}) {
        const QString secret = QStringLiteral("seller_01@mail.cn P&ss~");
        EXPECT_EQ(UnscrambleText(ScrambleText(secret, offset), offset), secret) << offset;
    }
}

TEST(Scrambler, ConversionErrorsGiveEmpty)
{
    EXPECT_EQ(ScrambleText(u"中文", 3), QString());
    EXPECT_EQ(ScrambleText(u"\u0001", 3), QString());
    EXPECT_EQ(UnscrambleText(u"ABC", 3), QString());
    EXPECT_EQ(UnscrambleText(u"ZZ", 3), QString());
    EXPECT_EQ(UnscrambleText(u"-1", 3), QString());
    EXPECT_EQ(ScrambleText(u"", 3), QString());
}
