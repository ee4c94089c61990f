// `karvelo-cli fission` in-process against a fake search page.
#include "RunCli.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "support/FakeMarket.h"

#include <gtest/gtest.h>

TEST(CmdFission, HelpUsageAndARunOverTheGivenItems)
{
    ProgramFolder folder;
    ::Test::FakeMarket market;
    market.route(QStringLiteral("s.taobao.com"), QStringLiteral("/search"),
                 ::Test::FakeMarket::html(QStringLiteral("{\"nid\":\"1\",\"title\":\"新\\u003cb\\u003e裙\\u003c/b\\u003e\","
                                                         "\"raw_title\":\"\",\"user_id\":\"2\"}")
                                              .toUtf8()));
    ShopData::addShop("S", QStringLiteral("店"));
    const qint64 a = ShopData::addItem("S", QStringLiteral("一"));
    const qint64 b = ShopData::addItem("S", QStringLiteral("二"));
    // Each call names the temporary program folder first, so the command runs against this folder
    // rather than a default one.
    const auto cli = [&](const QStringList &args) { return runCli(QStringList{"--program-dir", folder.path()} + args); };

    const CliResult help = cli({"fission", "--help"});
    EXPECT_EQ(help.code, 0);
    for (const char *flag : {"--shop", "--ids", "--max-count", "--brand", "--new-brand-name", "--black-list", "--white-list"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(flag))) << flag;
    // Usage errors exit 2: no shop, an unknown brand mode, or a max count of zero; an unknown shop
    // exits 3.
    EXPECT_EQ(cli({"fission"}).code, 2);
    EXPECT_EQ(cli({"fission", "--shop", "S", "--brand", "sometimes"}).code, 2);
    EXPECT_EQ(cli({"fission", "--shop", "S", "--max-count", "0"}).code, 2);
    EXPECT_EQ(cli({"fission", "--shop", "NOPE"}).code, 3);

    // Only item b is chosen, so row 1 (item a) is reported as skipped and row 2 gains one fission
    // item, taking the shop from 2 to 3 rows.
    const CliResult r = cli({"fission", "--shop", "S", "--ids", QString::number(b)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(":  第 1 个宝贝没有勾选，程序跳过该宝贝...\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral(":  2->1. 新裙  ....增加成功。\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral(":  全部完成。共增加了1个裂变宝贝.\n")));
    EXPECT_EQ(ShopData::itemRows("S"), 3);
    // No item of the shop given: every row unchecked, nothing could be done.
    const CliResult none = cli({"fission", "--shop", "S", "--ids", "999999"});
    // With no row of the shop checked, the run exits 3 and the shop keeps its 3 rows.
    EXPECT_EQ(none.code, 3);
    EXPECT_TRUE(none.out.contains(QStringLiteral("第 %1 个宝贝没有勾选").arg(1)));
    EXPECT_EQ(ShopData::itemRows("S"), 3);
    // Item a is kept only to give the shop an unchecked first row.
    Q_UNUSED(a);
}
