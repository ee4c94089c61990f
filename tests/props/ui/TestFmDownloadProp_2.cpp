// The publish-page dialog: its target choice (PaiPai's message, Taobao's
// way to the property set dialog, no target), the old-interface button, and
// a run for Alibaba from the local login file to stored rows, after which the
// login page's values are read again.
#include "app/Prompt.h"
#include "export/ExportFixture.h"
#include "props/ui/TFmDownloadProp_2.h"
#include "support/EngineAtMarket.h"
#include "support/InstalledAccounts.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using Props::TFmDownloadProp_2;
using Test::FakeMarket;

namespace {
// Finds a named control; a missing one fails the expectation with its name and still returns
// nullptr to the caller.
template <class T>
T *child(const QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
} // namespace

// Clicks download with no target, then with rbPaiPai, then with rbTaobao, and checks which prompt
// appears, whether the old-interface button shows and whether the dialog closes asking for the
// property set dialog.
TEST(FmDownloadProp2, TargetsDecideWhatStartDoes)
{
    ExportTest::ProgramFolder folder;
    // Prompts are collected by the scripted prompt the guard installs, so messages() can be
    // checked instead of showing boxes.
    App::ScriptedPrompt prompt;
    App::PromptGuard guard{&prompt};
    const App::TShop jd = folder.addShop(401);
    TFmDownloadProp_2 dlg(jd, {{true, 1}});
    dlg.show();
    auto *btnDownload = child<QPushButton>(dlg, "btnDownload");
    auto *oldInterface = child<QPushButton>(dlg, "btnUseOldInterfaceDownTBProp");
    // Shop 401 opens with no target radio checked, so the first message asks for one.
    btnDownload->click();   // no target for a JD shop
    child<QRadioButton>(dlg, "rbPaiPai")->setChecked(true);
    // The old-interface button stays hidden while rbPaiPai is chosen.
    EXPECT_FALSE(oldInterface->isVisible());
    btnDownload->click();
    // Both clicks were answered by messages in this order, and neither started a job or closed the
    // dialog.
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("请选择您的商品将上传到什么店铺!"),
                                              QStringLiteral("暂未支持下载拍拍属性，请关闭此窗口，直接导出拍拍CSV数据包即可!")}));
    EXPECT_FALSE(dlg.hasStarted());
    EXPECT_TRUE(dlg.isVisible());

    child<QRadioButton>(dlg, "rbTaobao")->setChecked(true);
    EXPECT_TRUE(oldInterface->isVisible());
    // With rbTaobao and the old-interface button not pressed, the click hides the dialog, sets
    // wantsPropertySet and leaves result() at Ignore for the caller to act on.
    btnDownload->click();   // Taobao without the old interface: the property set dialog
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.wantsPropertySet());
    EXPECT_EQ(dlg.result(), TFmDownloadProp_2::Ignore);
    EXPECT_FALSE(dlg.hasStarted());
}

TEST(FmDownloadProp2, AnAlibabaRunFromTheLoginFileStoresRowsAndRereadsTheLoginPage)
{
    ExportTest::ProgramFolder folder;
    ::Test::EngineAtMarket at;
    FakeMarket &market = at.market();
    // The token again1 on the login page is what loginPageValues must hold once the page is read
    // again after the run.
    market.route("login.taobao.com", "/member/login.jhtml",
                 FakeMarket::html("<input name=\"_tb_token_\" type=\"hidden\" value=\"again1\">"));
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    // The category chooser page supplies the _csrf_token value c1.
    market.route("offer.1688.com", "/offer/post/choose_category.htm", FakeMarket::html("{\"_csrf_token\":\"c1\"}"));
    // The properties div carries HTML-escaped JSON: one attribute, fid 100 named Brand, with value
    // X of vid 11.
    market.route("offer.1688.com", "/offer/post/fill_product_info.htm",
                 FakeMarket::html("<div id=\"properties\" data='{&quot;topCategoryId&quot;:&quot;7&quot;,"
                                  "&quot;attrType&quot;:1,&quot;fid&quot;:100,&quot;name&quot;:&quot;Brand&quot;,"
                                  "&quot;values&quot;:[{&quot;value&quot;:&quot;X&quot;,&quot;vid&quot;:11}],"
                                  "&quot;standardUnit&quot;:&quot;&quot;'></div>"));
    ASSERT_TRUE(at.settle());
    {
        QFile f(folder.path(QStringLiteral("login.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One quick-login address with a CRLF ending, read as the local login file entry of the
        // account list.
        f.write("https://login.taobao.com/member/loginByIm.do?ticket=T8\r\n");
    }
    const App::TShop shop = folder.addShop(201);
    // The item's propertiesStr Brand=X names the attribute and value served above.
    folder.addItem(shop, {{"category", "50000671"}, {"propertiesStr", "Brand=X"}});

    TFmDownloadProp_2 dlg(shop, {{true, 50000671}});
    // The spy exists before show so an early reload signal is not missed.
    QSignalSpy reloaded(&dlg, &TFmDownloadProp_2::loginPageReloaded);
    dlg.show();
    EXPECT_TRUE(child<QRadioButton>(dlg, "rbAlibaba")->isChecked());
    auto *cbbWWName = child<QComboBox>(dlg, "cbbWWName");
    // The empty list is said and read by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cbbWWName->count() > 0; }, 30000)) << dlg.logText().toStdString();
    EXPECT_TRUE(dlg.logText().contains(QStringLiteral(":  本接口下载淘宝或阿里巴巴属性需要本机登录有一个旺旺,并且不能是E客服号.")));
    EXPECT_EQ(cbbWWName->currentText(), QStringLiteral("本地登录文件"));

    child<QPushButton>(dlg, "btnDownload")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.hasStarted(); }, 10000));
    // btnCLose is disabled while the job runs and enabled again after it ends.
    EXPECT_FALSE(child<QPushButton>(dlg, "btnCLose")->isEnabled());
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_TRUE(child<QPushButton>(dlg, "btnCLose")->isEnabled());
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("  程序启动成功,正在下载阿里巴巴产品属性..."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  更新宝贝属性完成！"))) << log.toStdString();
    // One stored row for vid 11 under shopType 1 shows the served value reached
    // property_value_web.
    EXPECT_EQ(App::db().scalar(QStringLiteral("select count(*) from property_value_web where shopType=1 and vid=11")).toInt(), 1);
    // The reload may already have happened before this point, so a nonzero count is accepted
    // without waiting.
    ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(20000));
    EXPECT_EQ(dlg.loginPageValues().token, QStringLiteral("again1"));
}
