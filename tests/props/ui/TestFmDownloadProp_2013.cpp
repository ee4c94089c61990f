/*
 * Tests TFmDownloadProp_2013: a service-route run against a FakeMarket on localhost whose address
 * comes from a qzurl.ini written into the program folder, the publish-page route that starts
 * nothing, the log cap, and the choosePropDialog table. The dialog is driven through its named
 * controls; runs are awaited with waitForJob and read back through logText and hasStarted.
 */
#include "props/PropFixture.h"
#include "app/ItemListModel.h"
#include "app/ServiceUrls.h"
#include "export/ExportFixture.h"
#include "props/ui/TFmDownloadProp_2013.h"
#include "support/FakeMarket.h"
#include "support/InstalledAccounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using Props::TFmDownloadProp_2013;

namespace {
// A control of the dialog, found by its name.
template <class T>
T *child(const QWidget &w, const char *name)
{
    // A missing control fails the expectation by name; the caller still gets nullptr.
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
} // namespace

TEST(FmDownloadProp2013, StartsTheDownloadAndTheShopThenShowsProperties)
{
    ExportTest::ProgramFolder folder;
    ::Test::FakeMarket market;
    // The property-set fixture is served GBK-encoded from localhost, where the service address
    // read from the ini is expected to point.
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"),
                 ::Test::FakeMarket::html(::Test::FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet()))));
    folder.addShop();   // another shop's items are not touched
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{QStringLiteral("category"), QStringLiteral("50000671")},
                          {QStringLiteral("propertiesStr"), QStringLiteral("品牌=Nike")}});
    QFile ini(folder.path(QStringLiteral("qzurl.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // SOFT_URL_PROPACTIVEX under [SERVERURL] is set to PropTest::kServiceScript; loadServiceUrls
    // then reads the file.
    ini.write("[SERVERURL]\r\nSOFT_URL_PROPACTIVEX=" + PropTest::kServiceScript.toUtf8() + "\r\n");
    ini.close();
    App::loadServiceUrls();

    TFmDownloadProp_2013 dlg(shop, {{true, 50000671}});
    dlg.show();
    // Defaults on opening: chkDownAll off, chkAutoFill on, rbService chosen and the account list
    // disabled.
    EXPECT_FALSE(child<QCheckBox>(dlg, "chkDownAll")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dlg, "chkAutoFill")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dlg, "rbService")->isChecked());
    EXPECT_FALSE(child<QComboBox>(dlg, "cbbWWName")->isEnabled());
    child<QPushButton>(dlg, "btnDownload")->click();
    // While the job runs btnDownload is disabled and btnSTOP enabled; after waitForJob btnDownload
    // is enabled again.
    EXPECT_FALSE(child<QPushButton>(dlg, "btnDownload")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dlg, "btnSTOP")->isEnabled());
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_TRUE(child<QPushButton>(dlg, "btnDownload")->isEnabled());
    EXPECT_TRUE(dlg.hasStarted());
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" 下载属性线程已启动...\n"))) << log.toStdString();
    // The log ends with the thread's exit line, so nothing is written after the job stops.
    EXPECT_TRUE(log.endsWith(QStringLiteral(" 线程退出."))) << log.toStdString();

    App::ItemListModel model;
    model.loadShop(App::db(), shop.ShopID);
    // The shop's item now shows the "有" marker in the properties column.
    EXPECT_EQ(model.data(model.index(0, App::ItemListModel::ColProperties)).toString(), QStringLiteral("有"));
    App::loadServiceUrls(folder.path(QStringLiteral("none.ini")));
}

TEST(FmDownloadProp2013, PublishPageRouteAsksTheMainWindowAndStartsNothing)
{
    ExportTest::ProgramFolder folder;
    App::TShop shop;
    // Only ShopType2 is set, to App::PlatformAlibaba; the log on opening is expected to mention
    // category matching.
    shop.ShopType2 = App::PlatformAlibaba;
    TFmDownloadProp_2013 dlg(shop, {{true, 1}});
    dlg.show();
    EXPECT_TRUE(dlg.logText().contains(QStringLiteral("匹配宝贝类目")));
    // Choosing rbPublishPage makes the click hand over to the main window: wantsPublishPage is
    // set, nothing starts and the dialog hides.
    child<QRadioButton>(dlg, "rbPublishPage")->setChecked(true);
    child<QPushButton>(dlg, "btnDownload")->click();
    EXPECT_TRUE(dlg.wantsPublishPage());
    EXPECT_FALSE(dlg.hasStarted());
    EXPECT_FALSE(dlg.isVisible());
}

TEST(FmDownloadProp2013, LogIsClearedPastItsCap)
{
    ExportTest::ProgramFolder folder;
    TFmDownloadProp_2013 dlg(App::TShop{}, {});
    // 4005 lines are logged; fewer than 10 blocks remain, so the log was cleared past its cap, yet
    // the last line is still at the end.
    for (int i = 0; i < 4005; ++i)
        dlg.Log(QStringLiteral("行 %1").arg(i));
    EXPECT_LT(child<QPlainTextEdit>(dlg, "mmoLog")->blockCount(), 10);
    EXPECT_TRUE(dlg.logText().endsWith(QStringLiteral("行 4004")));
}

TEST(FmDownloadProp2013, DialogChoice)
{
    using Props::PropDialogChoice;
    // Each case pairs the two package flags and ShopType2 with the expected choice; either flag
    // set gives PublishPage, and with neither only App::PlatformAlibaba gives
    // PublishPageThenPropertySet.
    const struct {
        bool alibabaPackage, has2013;
        int shopType2;
        PropDialogChoice expected;
    } cases[] = {
        {false, false, App::PlatformTaobao, PropDialogChoice::PropertySet},
        {false, false, App::PlatformJD, PropDialogChoice::PropertySet},
        {false, false, App::PlatformAlibaba, PropDialogChoice::PublishPageThenPropertySet},
        {false, true, App::PlatformTaobao, PropDialogChoice::PublishPage},
        {true, false, App::PlatformTaobao, PropDialogChoice::PublishPage},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Props::choosePropDialog(c.alibabaPackage, c.has2013, c.shopType2), c.expected);
}
