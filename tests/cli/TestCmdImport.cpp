// `karvelo-cli import` in-process: a package in, a new shop out, and the exit
// statuses of the ways it can go wrong.
#include "RunCli.h"
#include "export/ExportFixture.h"

#include "app/ShopStore.h"
#include "export/TaobaoPackage.h"

#include <QFile>
#include <gtest/gtest.h>

using ExportTest::ProgramFolder;

namespace {

// Writes the FF FE byte order mark and then the raw UTF-16 code units, two bytes each, giving a
// little-endian package.
void writeUtf16(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xff\xfe");
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

TEST(ImportCommand, ImportsAPackageIntoANewShop)
{
    ProgramFolder folder;
    const QString path = folder.path(QStringLiteral("TB1.csv"));
    // A header plus two records, so the import reports 2 imported and 0 failed, and the new shop
    // is named after the file.
    writeUtf16(path, Export::TaobaoPackage::headerText() + QStringLiteral("\n\"一\"\t1\n\"二\"\t2\n"));

    const CliResult r = runCli({"import", "--file", path});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral("导入完成,共导入 2 个,失败 0 个"))) << r.out.toStdString();
    // Exactly one shop exists afterwards, and its item count is both records.
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopName, QStringLiteral("TB1.csv"));
    EXPECT_EQ(shops[0].ItemCount, 2);

    const CliResult shopsOut = runCli({"shops"});
    EXPECT_TRUE(shopsOut.out.contains(QStringLiteral("TB1.csv"))) << shopsOut.out.toStdString();

    // Imported, but its picture folder lacks a picture it names: done with failures.
    const QString lacking = folder.path(QStringLiteral("TB2.csv"));
    // The new-picture column names a picture the package's folder does not hold, so the import
    // ends with exit 1 and reports 1 missing picture.
    writeUtf16(lacking, QStringLiteral("宝贝名称\t宝贝类目\t新图片\n\"a\"\t1\t\"abc:1:0:|;\"\n"));
    const CliResult partly = runCli({"import", "--file", lacking});
    EXPECT_EQ(partly.code, 1);
    EXPECT_TRUE(partly.out.contains(QStringLiteral(" 中缺少 1 个图片"))) << partly.out.toStdString();
}

TEST(ImportCommand, UsageAndRefusedFiles)
{
    ProgramFolder folder;
    QFile plain(folder.path(QStringLiteral("plain.csv")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // Written as plain bytes with no byte order mark and CRLF line ends; the import refuses it as
    // a malformed package with exit 3.
    plain.write("宝贝名称\t宝贝类目\r\n\"a\"\t1\r\n");
    plain.close();
    // Five records, the second's title quote never closed: the other three would be glued into it.
    const QString header = Export::TaobaoPackage::headerText();
    const int headerLines = int(header.count(u'\n')) + 1;
    writeUtf16(folder.path(QStringLiteral("open-quote.csv")),
               header + QStringLiteral("\n\"一\"\t1\n\"二\t2\n\"三\"\t3\n\"四\"\t4\n\"五\"\t5\n"));
    const QByteArray openQuoteLine = QStringLiteral("第 %1 行开始的引号一直没有结束").arg(headerLines + 2).toUtf8();
    // A package cut off in the middle of a character.
    writeUtf16(folder.path(QStringLiteral("cut.csv")), header + QStringLiteral("\n\"一\"\t1\n"));
    QFile cut(folder.path(QStringLiteral("cut.csv")));
    // Dropping the last byte leaves an odd byte count, half a UTF-16 code unit, which is reported
    // as an incomplete file.
    ASSERT_TRUE(cut.resize(cut.size() - 1));
    // Each case holds the arguments, the expected exit code and a text that must appear in stdout
    // or stderr.
    const struct {
        QStringList args;
        int code;
        const char *text;
    } cases[] = {
        {{"import"}, 2, "usage:"},
        {{"import", "--file"}, 2, "--file"},
        {{"import", "--file", folder.path(QStringLiteral("plain.csv"))}, 3, "CSV数据包格式不正确或无宝贝内容，请重试。"},
        {{"import", "--file", folder.path(QStringLiteral("missing.csv"))}, 3, "无法读取文件："},
        {{"import", "--file", folder.path(QStringLiteral("open-quote.csv"))}, 3, openQuoteLine.constData()},
        {{"import", "--file", folder.path(QStringLiteral("cut.csv"))}, 3, "文件不完整"},
    };
    for (const auto &c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.text))) << (r.out + r.err).toStdString();
    }
    // None of the refused or bad invocations left a shop behind.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());

    const CliResult help = runCli({"import", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--file <PKG.csv>"))) << help.out.toStdString();
}
