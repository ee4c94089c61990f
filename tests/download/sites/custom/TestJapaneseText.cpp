// The Japanese decoders on real bytes: pages in Shift-JIS or EUC-JP by the
// site table, and the table decoding of EUC-JP through the shipped sjis.txt.
#include "CustomFixtures.h"
#include "app/ProgramFolder.h"
#include "download/sites/custom/JapaneseTable.h"
#include "download/sites/custom/Pages.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// Mixes kanji, half-width katakana, Japanese brackets, ASCII and the circled digit ①; it is used
// only where Shift_JIS bytes are produced and read back.
const QString kText = QStringLiteral("砂時計 ｱｲｳ 置き時計「静音」 No.1 ①");

// Encodes with the named codec, as the site pages would arrive over the network.
QByteArray bytesOf(const QString &text, const char *charset)
{
    QStringEncoder e(charset);
    return e.encode(text);
}

// Each byte becomes one character from U+0000 to U+00FF, which is the form TableDecode is given in
// these tests.
QString latin1(const QByteArray &b)
{
    return QString::fromLatin1(b);
}

} // namespace

TEST(JapaneseText, EucBecomesTheSameShiftJisBytes)
{
    // Without ① (a vendor code EUC-JP and Shift_JIS place apart).
    const QString text = QStringLiteral("砂時計 ｱｲｳ 置き時計「静音」 No.1");
    // The converter's output is compared with the Shift_JIS encoder's own bytes for the same text.
    EXPECT_EQ(Custom::EucToSjis(bytesOf(text, "EUC-JP")), bytesOf(text, "Shift_JIS"));
}

TEST(JapaneseText, TableDecodesEucPagesAndSaysWhenMissing)
{
    ProgramFolder folder(false);
    CustomFixtures::shipTables(folder.path());
    const std::optional<Custom::SjisTable> table = Custom::SjisTable::load(Custom::SjisTable::programFile());
    ASSERT_TRUE(table);
    // A loaded table holds more than 7000 entries.
    EXPECT_GT(table->size(), 7000);
    const QString text = QStringLiteral("砂時計 ｱｲｳ 置き時計「静音」 No.1");
    // EUC-JP bytes held as Latin-1 characters come back as the original text through the table.
    EXPECT_EQ(Custom::TableDecode(latin1(bytesOf(text, "EUC-JP")), &*table), text);
    EXPECT_EQ(table->decode(bytesOf(kText, "Shift_JIS")), kText);

    // No table: the single-byte characters alone, and the message names the file.
    EXPECT_EQ(Custom::TableDecode(latin1(bytesOf(text, "EUC-JP")), nullptr), QStringLiteral("   No.1"));
    // Once the file is removed, load gives no table, and the message names the file.
    QFile::remove(Custom::SjisTable::programFile());
    EXPECT_FALSE(Custom::SjisTable::load(Custom::SjisTable::programFile()));
    EXPECT_TRUE(Custom::SjisTable::missingMessage(Custom::SjisTable::programFile())
                    .startsWith(QStringLiteral("找不着解码文件：")));
    EXPECT_TRUE(Custom::SjisTable::missingMessage(Custom::SjisTable::programFile()).endsWith(QStringLiteral("sjis.txt ,程序无法解码!")));
}

TEST(JapaneseText, PagesReadByTheirTableCharset)
{
    Custom::SiteTable t;
    t.charset = QStringLiteral("Shift_JIS");
    t.eucMarker = QStringLiteral("charset=EUC-JP");
    const QString sjisPage = QStringLiteral("<meta charset=Shift_JIS>") + kText;
    // With no EUC marker in the page, the table's Shift_JIS charset reads it.
    EXPECT_EQ(Custom::DecodePage(bytesOf(sjisPage, "Shift_JIS"), t), sjisPage);
    const QString eucPage = QStringLiteral("<meta content=\"text/html; charset=euc-jp\">砂時計「静音」");
    // The marker is found even though the page spells it "euc-jp" in lower case, so EUC-JP wins
    // over the table's charset.
    EXPECT_EQ(Custom::DecodePage(bytesOf(eucPage, "EUC-JP"), t), eucPage);
    t.charset = QStringLiteral("bytes");
    // The "bytes" charset maps each byte to the character with the same value: 0xBB becomes
    // U+00BB.
    EXPECT_EQ(Custom::DecodePage("\xbb\xbd", t), QStringLiteral("\u00bb\u00bd"));
}

TEST(JapaneseText, PriceKeepsItsDigits)
{
    struct Case {
        const char *text;
        bool whole;
        double price;
    };
    // With whole set, "1,024.50 円" gives 1024; text without digits and the empty string give 0; a
    // 20-digit figure is kept as a double.
    const Case cases[] = {{"1,980円", true, 1980}, {"￥12,800", true, 12800}, {"US$ 1,024.50", false, 1024.5},
                          {"1,024.50 円", true, 1024}, {"お問い合わせ", true, 0}, {"", false, 0},
                          {"19802000000000000000.5", true, 19802000000000000000.0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Custom::PriceOf(QString::fromUtf8(c.text), c.whole), c.price) << c.text;
}
