// `karvelo-cli match-categories` in-process against the fake market: help,
// usage errors, and a run that gives a 1688 shop's items Taobao categories.
#include "RunCli.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "export/ExportFixture.h"
#include "props/CategoryMatch.h"
#include "support/FakeMarket.h"
#include "support/InstalledAccounts.h"

#include <gtest/gtest.h>

using Test::FakeMarket;

TEST(CmdMatchCategories, HelpAndUsageErrors)
{
    const CliResult help = runCli({"match-categories", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--login-file"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("KARVELO_LOGIN_PASSWORD")));
    EXPECT_EQ(runCli({"match-categories"}).code, 2);
}

TEST(CmdMatchCategories, A1688ShopGetsTaobaoCategories)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    market.route("upload.taobao.com",
                 QStringLiteral("/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false&isSynergicSeller=false"
                                "&isAliMall=false&isFinancingSeller=false&_input_charset=utf-8&keyword=")
                     + Props::encodeCategoryKeyword(QStringLiteral("毛衣")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("{\"path\":[\"女装\",\"毛衣\"],\"sid\":\"50000697\"}"))));
    const App::TShop shop = folder.addShop(201);
    const qint64 id = folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "1031910"}});
    const QStringList base{"--program-dir", folder.path(), "match-categories", "--shop", shop.ShopID};

    // No login: usage; no such shop: nothing done.
    EXPECT_EQ(runCli(base).code, 2);
    EXPECT_EQ(runCli({"--program-dir", folder.path(), "match-categories", "--shop", "nosuch", "--login-file"}).code, 3);
    EXPECT_EQ(runCli(base + QStringList{"--login-file"}).code, 3);   // no login.txt

    const CliResult run =
        runCli(base + QStringList{"--login-url", "https://login.taobao.com/member/loginByIm.do?ticket=T5"});
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  匹配类目为 ==> \"50000697\"=>\"女装>>毛衣\""))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("T5")));
    App::ItemStore store(App::db());
    EXPECT_EQ(store.row(id, {"category"}).value("category").toString(), QStringLiteral("50000697"));
    EXPECT_EQ(store.row(id, {"CatPathStr"}).value("CatPathStr").toString(), QStringLiteral("女装>>毛衣"));
}
