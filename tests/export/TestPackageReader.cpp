// Reading a package back: encodings, records across lines, fields and the
// header-to-column conversions.
#include "export/PackageColumns.h"
#include "export/PackageReader.h"
#include "export/TaobaoPackage.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace Export;

namespace {

// Builds UTF-16 test bytes by copying each 16-bit code unit as two bytes, optionally after an FF
// FE mark. For example, "ab" with the mark gives 2 + 2*2 = 6 bytes.
QByteArray utf16le(const QString &text, bool bom = true)
{
    QByteArray b = bom ? QByteArray("\xff\xfe") : QByteArray();
    return b + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

// decodePackageText accepts UTF-16LE with or without a mark and UTF-16BE with a mark. It refuses
// UTF-8, GBK, empty and one-byte input. It sets the incomplete flag only when the bytes are
// truncated: an odd count, or a high surrogate with no low half.
TEST(PackageReader, OnlyUtf16TextIsRead)
{
    const QString text = QStringLiteral("宝贝名称\t宝贝类目\r\n\"a\"\t1\r\n");
    QStringEncoder be(QStringEncoder::Utf16BE);
    QStringEncoder gbk("GBK");
    // A character outside the BMP, cut between its two halves.
    const QByteArray cutPair = utf16le(text + QStringLiteral("\U0001F600")).chopped(2);
    const struct {
        const char *what;
        QByteArray bytes;
        bool read;
        // Only the truncated cases expect the flag raised. Empty and one-byte input are refused
        // without it.
        bool incomplete = false;
    } cases[] = {
        {"UTF-16LE with BOM", utf16le(text), true},
        {"UTF-16LE without BOM", utf16le(text, false), true},
        {"UTF-16BE with BOM", QByteArray("\xfe\xff") + QByteArray(be.encode(text)), true},
        {"UTF-8", text.toUtf8(), false},
        {"GBK", QByteArray(gbk.encode(text)), false},
        {"odd byte count", utf16le(text) + 'x', false, true},
        {"cut in the middle of a character", utf16le(text).chopped(1), false, true},
        {"cut without BOM", utf16le(text, false).chopped(3), false, true},
        {"cut inside a surrogate pair", cutPair, false, true},
        {"empty", QByteArray(), false},
        {"one byte", QByteArray("\xff"), false},
    };
    for (const auto &c : cases) {
        // The flag starts as the opposite of the expected value, so the test passes only if
        // decodePackageText writes it in both directions.
        bool incomplete = !c.incomplete;
        const std::optional<QString> got = decodePackageText(c.bytes, &incomplete);
        EXPECT_EQ(got.has_value(), c.read) << c.what;
        EXPECT_EQ(incomplete, c.incomplete) << c.what;
        // Compares the text only when the case expects a read. A wrong has_value has already been
        // reported above.
        if (got && c.read)
            EXPECT_EQ(*got, text) << c.what;
    }
}

TEST(PackageReader, RecordsFollowQuotesAcrossLines)
{
    const struct {
        const char *what;
        QString text;
        QStringList records;
        QList<int> lines;
        // Zero means every quote was closed. Otherwise it is the start line of the record left
        // open.
        int openQuoteLine = 0;
    } cases[] = {
        {"plain lines", "a\tb\r\nc\td\r\n", {"a\tb", "c\td"}, {1, 2}},
        {"last line without line feed", "a\r\nlast\tone", {"a", "last\tone"}, {1, 2}},
        {"quoted field over three lines", "h\r\n\"x\r\ny\r\nz\"\t2\r\nnext\r\n", {"h", "\"xyz\"\t2", "next"}, {1, 2, 5}},
        {"tab inside quotes dropped, outside kept", "\"a\tb\"\tc\r\n", {"\"ab\"\tc"}, {1}},
        {"doubled quotes keep the state", "\"say \"\"hi\"\"\"\tx\r\ny\r\n", {"\"say \"\"hi\"\"\"\tx", "y"}, {1, 2}},
        {"blank lines are no records", "a\r\n\r\n  \r\nb\r\n\r\n", {"a", "b"}, {1, 4}},
        {"bare CR dropped", "a\rb\n", {"ab"}, {1}},
        // A quote never closed swallows every later record: told with the line its record starts on.
        {"quote never closed", "h\r\n\"a\"\t1\r\n\"b\t2\r\n\"c\"\t3\r\n\"d\"\t4\r\n", {"h", "\"a\"\t1", "\"b2\"c\"3\"d\"4"},
         {1, 2, 3}, 3},
    };
    for (const auto &c : cases) {
        // Starts at -1 so that a call leaving the value unwritten cannot match any expected value.
        int openQuoteLine = -1;
        const QList<PackageRecord> got = splitPackageRecords(c.text, &openQuoteLine);
        EXPECT_EQ(openQuoteLine, c.openQuoteLine) << c.what;
        QStringList texts;
        QList<int> lines;
        for (const PackageRecord &r : got) {
            texts << r.text;
            lines << r.line;
        }
        EXPECT_EQ(texts, c.records) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// Compares the real splitter, which has a fast path for plain runs, against a plain per-character
// scan on random texts.
TEST(PackageReader, RecordsOfRandomTextAreThoseOfTheCharacterByCharacterScan)
{
    // The scan as the package format states it, one character at a time.
    const auto reference = [](const QString &text) {
        QList<PackageRecord> records;
        QString current;
        // Each quote flips the state, so a doubled quote flips it twice and leaves the scan where
        // it was.
        bool outside = true;
        int line = 1, start = 1;
        const auto flush = [&] {
            // Keeps a record only if it holds a character other than tab or whitespace. A line of
            // spaces or of U+3000 therefore yields nothing.
            if (std::any_of(current.cbegin(), current.cend(), [](QChar c) { return c != u'\t' && !c.isSpace(); }))
                records.append({current, start});
            current.clear();
        };
        for (const QChar c : text) {
            // Every LF advances the line count, even inside quotes. The start moves only outside
            // quotes, so a record keeps the line it began on.
            if (c == u'\n') {
                ++line;
                if (outside) {
                    flush();
                    start = line;
                }
            } else if (c == u'"') {
                outside = !outside;
                current += c;
            } else if (c != u'\r' && !(c == u'\t' && !outside)) {
                current += c;
            }
        }
        flush();
        // If the text ends inside quotes, the open line is the start of the unfinished record.
        return std::pair{records, outside ? 0 : start};
    };
    // Long plain runs (the fast path) among the characters that matter.
    const QString pieces[] = {"\"", "\t", "\r", "\n", "\r\n", " ", "宝", "\u3000", "abcdefghijklmnopqrstuvwxyz", "\"\""};
    // The fixed seed draws the same 3000 texts on every run, so a failure can be reproduced from
    // its printed text.
    QRandomGenerator rng(20260101);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int n = rng.bounded(40);
        for (int i = 0; i < n; ++i)
            text += pieces[rng.bounded(int(std::size(pieces)))];
        int openQuoteLine = -1;
        const QList<PackageRecord> got = splitPackageRecords(text, &openQuoteLine);
        const auto [want, wantOpen] = reference(text);
        // ASSERT stops the test at the first mismatch, so it prints only the text that first
        // differs.
        ASSERT_EQ(got.size(), want.size()) << text.toStdString();
        for (qsizetype r = 0; r < got.size(); ++r) {
            ASSERT_EQ(got[r].text, want[r].text) << text.toStdString();
            ASSERT_EQ(got[r].line, want[r].line) << text.toStdString();
        }
        ASSERT_EQ(openQuoteLine, wantOpen) << text.toStdString();
    }
}

// Splitting on tab yields `"a"`, `""`, `"`, `""x"""`, `plain` and an empty field for the trailing
// tab. A lone quote is too short to lose a pair. `""x"""` loses only its outer pair and becomes
// `"x""`. An empty string gives one empty field.
TEST(PackageReader, FieldsLoseOnePairOfEnclosingQuotes)
{
    EXPECT_EQ(packageFields(QStringLiteral("\"a\"\t\"\"\t\"\t\"\"x\"\"\"\tplain\t")),
              (QStringList{"a", "", "\"", "\"x\"\"", "plain", ""}));
    EXPECT_EQ(packageFields(QString()), QStringList{QString()});
}

// Fields are matched to columns by their position in the header. In this map, a non-number
// quantity becomes 299, an empty post fee becomes 8, " 1 " becomes true and "x" becomes 5. Doubled
// quotes in the title and description collapse to one.
TEST(PackageReader, HeaderNamesBecomeColumnsWithTheirConversions)
{
    const QStringList header{"宝贝名称", "宝贝数量", "宝贝价格", "平邮", "发票", "本地ID", "宝贝描述", "用户名称",
                             "尺码库", "不认识", "加价幅度", "新旧程度"};
    const PackageColumnMap map(header);
    EXPECT_EQ(map.size(), 9); // 用户名称, 尺码库 and unknown names are not imported

    const QVariantMap v = map.values({"a \"\"b\"\"", "abc", "9.50", "", " 1 ", "77", "x \"\"q\"\" y", "u", "s",
                                      "?", "1.50", "x"});
    EXPECT_EQ(v.value("title").toString(), QStringLiteral("a \"b\""));
    EXPECT_EQ(v.value("quantity").toLongLong(), 299);
    EXPECT_DOUBLE_EQ(v.value("price").toDouble(), 9.5);
    EXPECT_DOUBLE_EQ(v.value("OrdinaryPostFee").toDouble(), 8);
    EXPECT_EQ(v.value("haveInvoice").toBool(), true);
    EXPECT_EQ(v.value("local_cid").toString(), QStringLiteral("77"));
    EXPECT_EQ(v.value("description").toString(), QStringLiteral("x \"q\" y"));
    EXPECT_DOUBLE_EQ(v.value("increment").toDouble(), 1.5);
    EXPECT_EQ(v.value("stuffStatus").toLongLong(), 5);
    // Dropped even though the record has a field at that column's position.
    EXPECT_FALSE(v.contains("user_name"));

    // A short record leaves the columns without a field unset.
    const QVariantMap shortRecord = map.values({"only title", "3"});
    // QVariantMap keeps its keys sorted, so "quantity" comes before "title".
    EXPECT_EQ(shortRecord.keys(), (QStringList{"quantity", "title"}));
}

// QString::replace scans left to right without overlap, so `"""` becomes `""`. The description
// conversion must give the same result on every random text.
TEST(PackageReader, DoubledQuotesOfRandomTextsBecomeOneAsReplacingThemWould)
{
    const PackageColumnMap map(QStringList{"宝贝描述"});
    const QString pieces[] = {"\"", "\"\"", "\"\"\"", "a", "宝贝详情", "<img src=\"\"x.jpg\"\">", "abcdefghijklmnopq"};
    QRandomGenerator rng(3);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int n = rng.bounded(25);
        for (int i = 0; i < n; ++i)
            text += pieces[rng.bounded(int(std::size(pieces)))];
        ASSERT_EQ(map.values({text}).value("description").toString(),
                  QString(text).replace(QLatin1String("\"\""), QLatin1String("\"")))
            << text.toStdString();
    }
}

TEST(PackageReader, DecimalsReadAsQtReadsThem)
{
    const PackageColumnMap map(QStringList{"宝贝价格"});
    const char *const cases[] = {"9.50", "-0.004", "0.1", "0.30000000000000004", "123456789012.345", "007.25", "-0",
                                 "1e3", "5.", ".5", "+2", " 7 ", "abc", "1.7976931348623157e308", "99999999999999999999",
                                 "0.000000000000000000001", "1,5", "--1", "-", ""};
    for (const char *c : cases) {
        bool ok = false;
        const double qt = QString::fromLatin1(c).trimmed().toDouble(&ok);
        const QVariant got = map.values({QString::fromLatin1(c)}).value("price");
        // Bit for bit: -0 stays -0.
        EXPECT_EQ(QByteArray::number(got.toDouble(), 'g', 17), QByteArray::number(ok ? qt : 0.0, 'g', 17)) << c;
        // The sign bit is checked separately because -0.0 == 0.0 as doubles.
        EXPECT_EQ(std::signbit(got.toDouble()), std::signbit(ok ? qt : 0.0)) << c;
    }
}

TEST(PackageReader, PackagesWithoutHeaderOrItemsAreRefusedWithTheReason)
{
    // One content object is reused across calls. After each call, only the fields set by that call
    // are checked.
    PackageContent content;
    EXPECT_EQ(readPackage("plain text", &content), PackageProblem::NotUtf16);
    EXPECT_EQ(readPackage(utf16le(QStringLiteral("宝贝名称\t宝贝类目\r\n\"a\"\t1\r\n")).chopped(1), &content),
              PackageProblem::Incomplete);
    EXPECT_EQ(readPackage(utf16le(QStringLiteral("宝贝名称\t宝贝类目\r\n\"a\t1\r\n\"b\"\t2\r\n")), &content),
              PackageProblem::OpenQuote);
    EXPECT_EQ(content.openQuoteLine, 2);
    EXPECT_TRUE(packageProblemText(PackageProblem::OpenQuote, 2).contains(QStringLiteral("第 2 行开始的引号一直没有结束")));
    EXPECT_TRUE(packageProblemText(PackageProblem::Incomplete).contains(QStringLiteral("文件不完整")));
    // An English-only header line is not taken as the header.
    EXPECT_EQ(readPackage(utf16le(QStringLiteral("version 1.00\r\ntitle\tcid\r\n")), &content),
              PackageProblem::NoHeader);
    EXPECT_EQ(readPackage(utf16le(QStringLiteral("version 1.00\r\n宝贝名称\t宝贝类目\r\n")), &content),
              PackageProblem::NoItems);
    ASSERT_EQ(readPackage(utf16le(TaobaoPackage::headerText() + QStringLiteral("\n\"t\"\t1")), &content),
              PackageProblem::None);
    EXPECT_EQ(content.header, TaobaoPackage::chineseColumns());
    ASSERT_EQ(content.items.size(), 1);
    EXPECT_EQ(content.items[0].line, 4);
    EXPECT_TRUE(packageProblemText(PackageProblem::NotUtf16).startsWith(QStringLiteral("CSV数据包格式不正确或无宝贝内容，请重试。\n")));
}

// Every entry of the column table has an English name. Every one of the 63 classic header names
// resolves through packageColumn.
TEST(PackageColumns, EveryLayoutNameIsInTheTable)
{
    ASSERT_EQ(taobaoColumns().size(), TaobaoPackage::ColumnCount);
    for (const PackageColumn *c : taobaoColumns()) {
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->english, nullptr) << c->chinese;
    }
    ASSERT_EQ(classicHeader().size(), 63);
    for (const QString &name : classicHeader())
        EXPECT_NE(packageColumn(name), nullptr) << name.toStdString();
}
