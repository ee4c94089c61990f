// `karvelo-cli export` in-process: arguments, the console lines and the
// package it writes.
#include "RunCli.h"
#include "export/ExportFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using ExportTest::ProgramFolder;

namespace {

using Result = CliResult;

// Every call here is an export, so the cases give only its arguments.
Result run(const QStringList &args)
{
    return runCli(QStringList{"export"} + args);
}

// Drops the first two bytes and decodes the rest as UTF-16 in host byte order. It splits on CRLF
// and skips empty parts, so a trailing CRLF adds no line.
QStringList packageLines(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing package shows up as a wrong line
    // count.
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll().mid(2);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2)
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

// Three items are made and only a and c are named in --ids. --no-desc and --sell-promise change
// the columns written.
TEST(ExportCommand, ExportsTheChosenRowsWithTheGivenOptions)
{
    ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    const qint64 a = folder.addItem(shop, {{"title", "one"}, {"description", "d1"}});
    folder.addItem(shop, {{"title", "two"}, {"description", "d2"}});
    const qint64 c = folder.addItem(shop, {{"title", "three"}, {"description", "d3"}});
    const QString out = folder.path(QStringLiteral("pkg/TB1.csv"));

    const Result r = run({"--shop", shop.ShopID, "--out", out, "--ids", QStringLiteral("%1,%2").arg(a).arg(c),
                          "--no-desc", "--sell-promise"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("正在加载宝贝列表数据,请稍候......\n")));
    // The progress line counts all three rows of the shop, while the success line counts the two
    // exported.
    EXPECT_TRUE(r.out.contains(QStringLiteral("正在导出3第个宝贝... 3/3\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("成功导出2个宝贝保存在 ") + out + u'\n')) << r.out.toStdString();
    // The picture folder is the package path without .csv, with a trailing slash.
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral("图片文件夹：") + folder.path(QStringLiteral("pkg/TB1/"))))
        << r.out.toStdString();

    const QStringList lines = packageLines(out);
    // Three header lines, then one line for each exported item, so lines[3] is item a.
    ASSERT_EQ(lines.size(), 5);
    const QStringList first = lines[3].split(u'\t');
    EXPECT_EQ(first[0], QStringLiteral("\"one\""));
    // Column 20 is left empty because of --no-desc; column 51 holds 1 because of --sell-promise.
    EXPECT_EQ(first[20], QStringLiteral("\"\""));  // description left out
    EXPECT_EQ(first[51], QStringLiteral("1"));     // sell_promise
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("\"three\"\t")));

    // The same target again is refused, as in the dialog.
    const Result again = run({"--shop", shop.ShopID, "--out", out});
    // A package path that already exists is refused with status 1.
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral(" 文件已经存在，请重新选择。")));
}

// Argument faults exit 2; an unknown shop is a run failure and exits 1. Each case also checks its
// reason on standard error.
TEST(ExportCommand, BadArgumentsAndUnknownShops)
{
    ProgramFolder folder;
    const struct {
        QStringList args;
        int code;
        const char *err;
    } cases[] = {
        {{}, 2, "usage:"},
        {{"--shop", "1"}, 2, "usage:"},
        {{"--shop", "1", "--out", "x.csv", "--bogus"}, 2, "unknown argument: --bogus"},
        {{"--shop", "1", "--out", "x.csv", "--ids", "1,z"}, 2, "not a row id: z"},
        {{"--shop", "1", "--out", "x.csv", "--encoding", "utf7"}, 2, "unknown encoding: utf7"},
        {{"--shop", "nosuchshop", "--out", "x.csv"}, 1, "找不到店铺 nosuchshop"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

// One of the two pictures is not on disk. The run exits 1 with no success line, gives the failure
// count and names gone.jpg, and still writes the package: three header lines and one row.
TEST(ExportCommand, APictureThatCannotBeCopiedIsNoSuccess)
{
    ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    folder.addPicture(shop, QStringLiteral("here.jpg"), "here");
    folder.addItem(shop, {{"title", "one"}, {"PicList", "here.jpg;gone.jpg;"}});
    const QString out = folder.path(QStringLiteral("pkg/TB1.csv"));

    const Result r = run({"--shop", shop.ShopID, "--out", out});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("成功导出")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("导出完成，但 1 个图片复制失败\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("gone.jpg"))) << r.out.toStdString();
    EXPECT_EQ(packageLines(out).size(), 4);   // the package itself is whole
}

// The classic layout writes over an existing file after setting the old one aside as exactly one
// TB_1.csv_*.bak. Its package is one header line and one row.
TEST(ExportCommand, ClassicAndAlibabaLayouts)
{
    ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{"title", "one"}, {"price", 12}});
    const QString classic = folder.path(QStringLiteral("pkg/TB_1.csv"));
    QDir().mkpath(folder.path(QStringLiteral("pkg")));
    QFile old(classic);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    const Result c = run({"--shop", shop.ShopID, "--out", classic, "--layout", "classic"});
    ASSERT_EQ(c.code, 0) << c.err.toStdString() << c.out.toStdString();
    EXPECT_TRUE(c.out.trimmed().endsWith(QStringLiteral("成功导出了 1 个宝贝"))) << c.out.toStdString();
    const QStringList cl = packageLines(classic);
    ASSERT_EQ(cl.size(), 2);
    EXPECT_TRUE(cl[0].startsWith(QStringLiteral("宝贝名称\t宝贝类目\t")));
    EXPECT_EQ(QDir(folder.path(QStringLiteral("pkg"))).entryList({"TB_1.csv_*.bak"}, QDir::Files).size(), 1);

    const QString ali = folder.path(QStringLiteral("pkg/Ali1.csv"));
    // The layout name is matched without regard to case. The Alibaba package has three header
    // lines and one row.
    const Result a = run({"--shop", shop.ShopID, "--out", ali, "--layout", "ALIBABA"});
    ASSERT_EQ(a.code, 0) << a.err.toStdString() << a.out.toStdString();
    const QStringList al = packageLines(ali);
    ASSERT_EQ(al.size(), 4);
    EXPECT_TRUE(al[0].startsWith(QStringLiteral("appname:alizhuli;")));
    // Column 16 holds the price 12 with two decimals, after 1:.
    EXPECT_EQ(al[3].split(u'\t')[16], QStringLiteral("\"1:12.00\""));

    const Result bad = run({"--shop", shop.ShopID, "--out", ali, "--layout", "paipai"});
    // An unknown layout is a usage fault, and the export help lists the --layout flag.
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("unknown layout: paipai")));
    const Result help = runCli({"export", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--layout <LAYOUT>")));
}
