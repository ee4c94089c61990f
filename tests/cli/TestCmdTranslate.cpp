// `karvelo-cli translate` in-process with the offscreen engine: its flags, and
// a page that lacks the translation page's elements failing the item.
#include "RunCli.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "support/EngineAtMarket.h"

#include <gtest/gtest.h>

TEST(CmdTranslate, HelpUsageAndAPageWithoutItsElements)
{
    ProgramFolder folder;
    ::Test::EngineAtMarket at;
    // The maintenance page loads but has none of the translation page's elements.
    at.market().route(QStringLiteral("translate.google.cn"), QStringLiteral("/maint"),
                      ::Test::FakeMarket::html("<html><body>维护中</body></html>"));
    ShopData::addShop("S", QStringLiteral("店"));
    const qint64 a = ShopData::addItem("S", QStringLiteral("标题"), 1, {{"description", "描述"}});
    // The config points the translation page at that maintenance path.
    folder.write(QStringLiteral("qzConfig.ini"), "[Translate]\r\nPageUrl=https://translate.google.cn/maint\r\n");
    const auto cli = [&](const QStringList &args) { return runCli(QStringList{"--program-dir", folder.path()} + args); };

    const CliResult help = cli({"translate", "--help"});
    EXPECT_EQ(help.code, 0);
    for (const char *flag : {"--shop", "--ids", "--direction"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(flag))) << flag;
    EXPECT_EQ(cli({"translate"}).code, 2);
    // An unknown direction is a usage error; an unknown shop exits 3.
    EXPECT_EQ(cli({"translate", "--shop", "S", "--direction", "fr-de"}).code, 2);
    EXPECT_EQ(cli({"translate", "--shop", "NOPE"}).code, 3);

    // The offscreen engine has to settle before a run can use it.
    ASSERT_TRUE(at.settle());
    const CliResult r = cli({"translate", "--shop", "S", "--direction", "ja-zh"});
    // The page loaded but lacks the source element, so item 1 fails, the run exits 1 and the title
    // is unchanged.
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(" 1,翻译标题失败: 找不到网页元素 source\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral(" 执行完毕。请到主界面刷新查看。\n")));
    EXPECT_EQ(App::ItemStore(App::db()).row(a, {"title"}).value("title").toString(), QStringLiteral("标题"));
    EXPECT_GE(at.market().hits(QStringLiteral("translate.google.cn"), QStringLiteral("/maint")), 1);

    // A page that does not load at all: nothing is tried.
    folder.write(QStringLiteral("qzConfig.ini"), "[Translate]\r\nPageUrl=https://127.0.0.1:1/\r\n");
    // Nothing listens on port 1, so the page never opens and the run exits 3. Without --direction,
    // the URL's fragment shows zh-CN to en.
    const CliResult down = cli({"translate", "--shop", "S"});
    EXPECT_EQ(down.code, 3) << down.out.toStdString();
    EXPECT_TRUE(down.out.contains(QStringLiteral("翻译网页没有打开：https://127.0.0.1:1/#zh-CN/en/"))) << down.out.toStdString();
}
