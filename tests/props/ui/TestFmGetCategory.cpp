// "匹配宝贝类目" end to end in its dialog: the account list offers the local
// login file, "开始获取类目" logs in with it and the shop's items get their
// categories; the "loginurl" echo shows the address instead of starting.
#include "export/ExportFixture.h"
#include "props/CategoryMatch.h"
#include "props/ui/TFmGetCategory.h"
#include "support/EngineAtMarket.h"
#include "support/InstalledAccounts.h"
#include "app/ItemStore.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using Props::TFmGetCategory;
using Test::FakeMarket;

// The item comes from shop 201 with category 1031910 and title 毛衣; the category service answers
// that keyword with sid 50000697, which must replace the old category.
TEST(FmGetCategory, TheLocalLoginFileLogsTheRunInAndTheItemsGetCategories)
{
    ExportTest::ProgramFolder folder;
    ::Test::EngineAtMarket at;
    FakeMarket &market = at.market();
    market.route("login.taobao.com", "/member/login.jhtml", FakeMarket::html("<html><body>login</body></html>"));
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    // The route holds the full target with the keyword from encodeCategoryKeyword, so it only
    // answers a request whose keyword is encoded the same way.
    market.route("upload.taobao.com",
                 QStringLiteral("/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false&isSynergicSeller=false"
                                "&isAliMall=false&isFinancingSeller=false&_input_charset=utf-8&keyword=")
                     + Props::encodeCategoryKeyword(QStringLiteral("毛衣")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("{\"path\":[\"女装\",\"毛衣\"],\"sid\":\"50000697\"}"))));
    ASSERT_TRUE(at.settle());
    {
        QFile f(folder.path(QStringLiteral("login.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The login file holds one quick-login address with ticket T9, offered by the account list
        // as its local login file entry.
        f.write("https://login.taobao.com/member/loginByIm.do?ticket=T9\r\n");
    }
    const App::TShop shop = folder.addShop(201);   // copied from 1688
    const qint64 id = folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "1031910"}});

    TFmGetCategory dlg(shop);
    dlg.show();
    auto *cbbWWName = dlg.findChild<QComboBox *>(QStringLiteral("cbbWWName"));
    auto *btnDownload = dlg.findChild<QPushButton *>(QStringLiteral("btnDownload"));
    auto *chkUpdateAll = dlg.findChild<QCheckBox *>(QStringLiteral("chkUpdateAll"));
    ASSERT_TRUE(cbbWWName && btnDownload && chkUpdateAll);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("匹配分类"));
    EXPECT_TRUE(chkUpdateAll->isChecked());   // not a Taobao shop: its 1688 categories are replaced
    EXPECT_TRUE(dlg.logText().startsWith(QStringLiteral("请点击上面的开始下载按钮来更新宝贝类目!")));
    // The account list fills in the background, hence the wait before its current entry is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cbbWWName->count() > 0; }, 30000)) << dlg.logText().toStdString();
    EXPECT_EQ(cbbWWName->currentText(), QStringLiteral("本地登录文件"));

    // The echo: the address on screen, no run.
    QPlainTextEdit *log = dlg.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(log);
    // Putting "loginurl" in the log turns the next click into an echo of the login address instead
    // of a run.
    log->setPlainText(QStringLiteral("loginurl"));
    btnDownload->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.logText().contains(QStringLiteral("ticket=T9")); }, 10000));
    // The echo shows ticket T9 without starting the job.
    EXPECT_FALSE(dlg.hasStarted());

    // The second click, with the echoed address now in the log, starts the run.
    btnDownload->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.hasStarted(); }, 10000));
    ASSERT_TRUE(dlg.waitForJob(60000));
    const QString text = dlg.logText();
    EXPECT_TRUE(text.contains(QStringLiteral("  程序启动成功,开始更新类目..."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  更新宝贝类目完成！"))) << text.toStdString();
    // The stored category is now the sid the service returned.
    EXPECT_EQ(App::ItemStore(App::db()).row(id, {"category"}).value("category").toString(), QStringLiteral("50000697"));
    // One login request in all: the echo only displayed the address, and the run used it once.
    EXPECT_EQ(market.hits("login.taobao.com", "/member/loginByIm.do"), 1);
}
