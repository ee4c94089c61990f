// `karvelo-cli match-categories` in-process against the fake market: help,
// usage errors, and a run that gives a 1688 shop's items Taobao categories.
#include "RunCli.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "export/ExportFixture.h"
#include "props/CategoryMatch.h"
#include "support/FakeMarket.h"
#include "support/InstalledAccounts.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using Test::FakeMarket;

TEST(CmdMatchCategories, HelpAndUsageErrors)
{
    // Help must mention the login-file flag and the password environment variable; no shop at all
    // is a usage error.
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
    // The fake login URL answers "ok", and the member page carries a link to itself for the login
    // step to find.
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    // The category lookup answers only for the encoded keyword of the item title, with a
    // GBK-encoded JSON path and sid.
    market.route("upload.taobao.com",
                 QStringLiteral("/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false&isSynergicSeller=false"
                                "&isAliMall=false&isFinancingSeller=false&_input_charset=utf-8&keyword=")
                     + Props::encodeCategoryKeyword(QStringLiteral("毛衣")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("{\"path\":[\"女装\",\"毛衣\"],\"sid\":\"50000697\"}"))));
    const App::TShop shop = folder.addShop(201);
    // The item starts with a category the run has to replace.
    const qint64 id = folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "1031910"}});
    const QStringList base{"--program-dir", folder.path(), "match-categories", "--shop", shop.ShopID};

    // No login: usage; no such shop: nothing done.
    EXPECT_EQ(runCli(base).code, 2);
    // An unknown shop exits 3 even when a login file is asked for.
    EXPECT_EQ(runCli({"--program-dir", folder.path(), "match-categories", "--shop", "nosuch", "--login-file"}).code, 3);
    // The shop exists, but the folder holds no login file, so the run exits 3.
    EXPECT_EQ(runCli(base + QStringList{"--login-file"}).code, 3);   // no login.txt

    const CliResult run =
        runCli(base + QStringList{"--login-url", "https://login.taobao.com/member/loginByIm.do?ticket=T5"});
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  匹配类目为 ==> \"50000697\"=>\"女装>>毛衣\""))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("T5")));
    App::ItemStore store(App::db());
    // Both the matched category id and its path string are written to the item.
    EXPECT_EQ(store.row(id, {"category"}).value("category").toString(), QStringLiteral("50000697"));
    EXPECT_EQ(store.row(id, {"CatPathStr"}).value("CatPathStr").toString(), QStringLiteral("女装>>毛衣"));
}

TEST(CmdPublishProps, HelpAndUsageErrors)
{
    const CliResult help = runCli({"publish-props", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--target"))) << help.out.toStdString();
    EXPECT_EQ(runCli({"publish-props"}).code, 2);
    // An unknown target is a usage error (2); a recognised target gets past the usage checks and
    // exits 3 for shop x.
    EXPECT_EQ(runCli({"publish-props", "--shop", "x", "--target", "amazon"}).code, 2);
    EXPECT_EQ(runCli({"publish-props", "--shop", "x", "--target", "paipai"}).code, 3);
}

// Copied from 1688, the shop's items get Taobao categories, then the Taobao
// publish page's properties, and export them.
TEST(CmdPublishProps, A1688ShopGetsTaobaoCategoriesAndPropertiesAndExportsThem)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    market.route("upload.taobao.com",
                 QStringLiteral("/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false&isSynergicSeller=false"
                                "&isAliMall=false&isFinancingSeller=false&_input_charset=utf-8&keyword=")
                     + Props::encodeCategoryKeyword(QStringLiteral("羊毛衫")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("{\"path\":[\"女装\",\"毛针织衫\"],\"sid\":\"50000697\"}"))));
    // The sell page supplies the hidden _tb_token_ input, and the publish page gives one property
    // select with a single option.
    market.route("upload.taobao.com", "/auction/sell.jhtml", FakeMarket::html("<input name='_tb_token_' type='hidden' value='t'>"));
    market.route("upload.taobao.com", "/auction/publish/publish.htm", FakeMarket::html(FakeMarket::gbk(QStringLiteral(
        "<div id=\"J_module-property\" class=\"module-property module-form \">"
        "<li class=\"J_spu-property\" id=\"spu_20021\"><span class=\"label-title\">材质：</span>"
        "<select name=\"cp_20021\"><option value=\"20021:28\" >羊毛</option></select></li>"
        "<label>宝贝标题：</label></div>"))));
    const App::TShop shop = folder.addShop(201);
    // The lookup answers only the keyword 羊毛衫, so the match has to search with that part of the
    // title. The stored 材质=羊毛 then picks option 20021:28 from the select named cp_20021.
    const qint64 id = folder.addItem(shop, {{"title", QStringLiteral("羊毛衫 2024新款")}, {"category", "1031910"},
                                            {"propertiesStr", QStringLiteral("材质=羊毛")}});
    const QStringList dir{"--program-dir", folder.path()};
    const QStringList login{"--login-url", "https://login.taobao.com/member/loginByIm.do?ticket=T6"};

    const CliResult match = runCli(dir + QStringList{"match-categories", "--shop", shop.ShopID} + login);
    ASSERT_EQ(match.code, 0) << match.out.toStdString() << match.err.toStdString();
    const CliResult props =
        runCli(dir + QStringList{"publish-props", "--shop", shop.ShopID, "--target", "taobao", "--pause", "0"} + login);
    ASSERT_EQ(props.code, 0) << props.out.toStdString() << props.err.toStdString();
    // The publish form was asked for the Taobao category, not 1688's.
    QByteArray form;
    // The body of the last request to the publish form is kept and checked for the category it was
    // asked for.
    for (const FakeMarket::Request &r : market.requests())
        if (r.path == QLatin1String("/auction/publish/publish.htm"))
            form = r.body;
    EXPECT_TRUE(form.contains("_fma.pu._0.ca=50000697")) << form.constData();
    App::ItemStore store(App::db());
    EXPECT_EQ(store.row(id, {"properties"}).value("properties").toString(), QStringLiteral("20021:28;"));

    const QString csv = folder.path(QStringLiteral("out/pkg.csv"));
    QDir().mkpath(folder.path(QStringLiteral("out")));
    const CliResult exported = runCli(dir + QStringList{"export", "--shop", shop.ShopID, "--out", csv, "--encoding", "ansi"});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The package is read as UTF-16 even though "ansi" was asked for.
    const QString package = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(package.contains(QStringLiteral("50000697"))) << package.left(2000).toStdString();
    // The leading quote shows the property string starts its field.
    EXPECT_TRUE(package.contains(QStringLiteral("\"20021:28;"))) << package.left(2000).toStdString();
}
