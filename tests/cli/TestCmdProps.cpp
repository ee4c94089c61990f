// End to end through the built program: a shop copied from the fake market by
// `karvelo-cli download`, its properties by `karvelo-cli props`, listed as the
// main window lists it and exported with its property ids.
#include "RunCli.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/taobao/FullShop.h"
#include "download/taobao/ShopFixtures.h"
#include "props/PropFixture.h"
#include "support/InstalledAccounts.h"

#include <gtest/gtest.h>

namespace {

class CmdPropsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The download command reads the network settings afresh: the environment keeps the fake market.
        const Web::NetSettings net = m_market.netSettings();
        qputenv("KARVELO_CONNECT_TO", net.connectTo.join(u';').toUtf8());
        qputenv("KARVELO_CA_FILE", net.caFile.toUtf8());
        ShopFixtures::serveShop(m_market);
        FullShop::serve(m_market);
        for (qint64 cid : {50000436, 50008899})
            m_market.route(QStringLiteral("localhost"),
                           QStringLiteral("/prop/getpropfile.asp?cid=%1&ver=480&uid=shop42").arg(cid),
                           ::Test::FakeMarket::html(::Test::FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet(cid)))));
        m_folder.write(QStringLiteral("qzurl.ini"), "[SERVERURL]\r\nSOFT_URL_PROPACTIVEX=" + PropTest::kServiceScript.toUtf8()
                                                        + "\r\nSOFT_PROP_IDENT=uid=shop42\r\n");
    }

    void TearDown() override
    {
        qunsetenv("KARVELO_CONNECT_TO");
        qunsetenv("KARVELO_CA_FILE");
    }

    CliResult cli(const QStringList &args) { return runCli(QStringList{"--program-dir", m_folder.path()} + args); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdPropsTest, ADownloadedShopGetsItsPropertiesAndExportsThem)
{
    const CliResult download = cli({"download", "--shop", ShopFixtures::kShop, "--no-browser"});
    ASSERT_EQ(download.code, 0);
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1) << download.out.toStdString() << download.err.toStdString();
    const QString shopId = shops[0].ShopID;

    const CliResult props = cli({"props", "--shop", shopId, "--pause", "0"});
    ASSERT_EQ(props.code, 0) << props.out.toStdString() << props.err.toStdString();
    EXPECT_TRUE(props.out.contains(QStringLiteral("正在开始更新宝贝属性..."))) << props.out.toStdString();
    EXPECT_EQ(m_market.hits(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp")), 2);

    // The items with a category now show "有"; the two pages without one stay "无".
    App::ItemListModel model;
    model.loadShop(App::db(), shopId);
    ASSERT_EQ(model.rowCount(), 4);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row, App::ItemListModel::ColProperties)).toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("有"), QStringLiteral("有"), QStringLiteral("无"), QStringLiteral("无")}));

    // The T-shirt: brand 优衣库 is not listed (typed), 纯棉 精梳棉 takes the required material's first value.
    const qint64 tshirt = model.itemId(0);
    const QVariantMap row = App::ItemStore(App::db()).row(tshirt);
    const QString properties = row.value(QStringLiteral("properties")).toString();
    EXPECT_TRUE(properties.startsWith(QStringLiteral("20000:2147483647;20021:105255;"))) << properties.toStdString();
    EXPECT_TRUE(row.value(QStringLiteral("User_Input_Value")).toString().startsWith(QStringLiteral("优衣库")));

    const QString csv = m_folder.file(QStringLiteral("out/pkg.csv"));
    QDir().mkpath(m_folder.file(QStringLiteral("out")));
    const CliResult exported = cli({"export", "--shop", shopId, "--out", csv, "--encoding", "ansi"});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The seller tool's package is UTF-16LE whatever the encoding choice.
    const QByteArray bytes = f.readAll();
    const QString package = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(package.contains(u'"' + properties)) << package.left(2000).toStdString();

    // Nothing left to fetch: a second run skips both categories and still exits 0.
    EXPECT_EQ(cli({"props", "--shop", shopId, "--pause", "0"}).code, 0);
    EXPECT_EQ(m_market.hits(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp")), 2);
}

TEST_F(CmdPropsTest, ExitStatusTellsFailuresAndBadInput)
{
    ASSERT_EQ(cli({"download", "--shop", ShopFixtures::kShop, "--no-browser"}).code, 0);
    const QString shopId = App::ShopStore(App::db()).list().value(0).ShopID;
    m_folder.write(QStringLiteral("qzurl.ini"), "[SERVERURL]\r\n");   // no service: every category fails

    const CliResult failed = cli({"props", "--shop", shopId, "--pause", "0"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out.count(QStringLiteral("获取属性列表失败：")), 2) << failed.out.toStdString();
    EXPECT_EQ(failed.out.count(QStringLiteral("没有设置属性文件服务地址，不能直接下载属性。")), 1);
    EXPECT_TRUE(failed.out.contains(QStringLiteral("下载属性失败：2 个类目全部没有下载成功。")));
    EXPECT_FALSE(failed.out.contains(QStringLiteral("下载属性完成")));

    EXPECT_EQ(cli({"props", "--help"}).code, 0);
    EXPECT_EQ(cli({"props"}).code, 2);
    EXPECT_EQ(cli({"props", "--shop", shopId, "--route", "publish"}).code, 2);
    EXPECT_EQ(cli({"props", "--shop", "no-such-shop"}).code, 3);
}
