// Moving pictures to the picture space end to end: the dialog reads the
// accounts of the login page in the real browser engine, "开始搬" waits for the
// account's quick-login address without blocking, and the job logs in with it.
#include "export/ExportFixture.h"
#include "pictures/ui/TFmMovePic.h"
#include "support/EngineAtMarket.h"
#include "support/InstalledAccounts.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using Pictures::TFmMovePic;
using Test::FakeMarket;

// Runs the picture-move dialog against a fake market in the real browser engine, with one login
// page that offers a single radio account and a button that builds the quick-login address from
// the checked account. Choosing the picture-space option makes the dialog read that page and fill
// the account list. start() returns at once, while the dialog waits for the address without
// blocking, with the Move button disabled. The job then logs in with that address through its own
// client and names the account and user id from the personal page.
TEST(MovePicLogin, StartWaitsForTheAccountsAddressThenTheJobLogsInWithIt)
{
    ExportTest::ProgramFolder folder;
    ::Test::EngineAtMarket at;
    FakeMarket &market = at.market();
    // The page is served in GBK; the radio value carries the cntaobao prefix, and the button's
    // script appends the URL-encoded value to a login address whose ticket is T7.
    market.route("login.taobao.com", "/member/login.jhtml", FakeMarket::html(FakeMarket::gbk(QStringLiteral(
        "<html><head><meta charset=\"gbk\"></head><body>"
        "<input type=\"radio\" name=\"u\" class=\"r-sso-user\" value=\"cntaobao卖家二\">"
        "<button id=\"J_SubmitQuick\" onclick=\"var c=document.querySelector('input[name=u]:checked');"
        "location.href='https://login.taobao.com/member/loginByIm.do?ticket=T7&u='+encodeURIComponent(c.value);\">"
        "快速登录</button></body></html>"))));
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    // The hidden mtb-userid field gives the user id 4242 that the job's log shows next to the
    // account name.
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<input id=\"mtb-userid\" type=\"hidden\" value=\"4242\">"));
    ASSERT_TRUE(at.settle());
    const App::TShop shop = folder.addShop();
    const qint64 id = folder.addItem(shop, {{"ItemID", "1"}, {"description", "<p>没有图片</p>"}});

    TFmMovePic dlg(shop.ShopID, {{id, true}});
    // Zero delays keep the job from pausing between steps.
    dlg.setDelays({0, 0, 0, 0, 0});
    dlg.show();
    auto *accounts = dlg.findChild<QComboBox *>(QStringLiteral("cbbWWName"));
    auto *move = dlg.findChild<QPushButton *>(QStringLiteral("btnMove"));
    ASSERT_TRUE(accounts && move);
    // Checking this option is what starts reading the account list from the login page.
    dlg.findChild<QRadioButton *>(QStringLiteral("rbSpace"))->setChecked(true);   // reads the list
    ASSERT_TRUE(QTest::qWaitFor([&] { return accounts->count() == 1; }, 30000)) << dlg.logText().toStdString();
    // The list shows the account without the cntaobao prefix that the radio value carries.
    EXPECT_EQ(accounts->currentText(), QStringLiteral("卖家二"));

    ASSERT_TRUE(dlg.start());
    // start() has already returned true, but the job has not begun because the address has not
    // arrived.
    EXPECT_FALSE(dlg.hasStarted());   // the address is still on its way
    EXPECT_FALSE(move->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.hasStarted(); }, 30000)) << dlg.logText().toStdString();
    ASSERT_TRUE(dlg.waitForJob(60000));

    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("开始把图片搬至 卖家二(4242) 的相册空间..."))) << log.toStdString();
    // The ticket from the login address must never reach the log.
    EXPECT_FALSE(log.contains(QStringLiteral("T7"))) << log.toStdString();
    int byClient = 0, byEngine = 0;
    // Requests for the login address are sorted by user agent: one must come from the job's client
    // and none from the engine, so the engine never loads the address it produced.
    for (const FakeMarket::Request &r : market.requests())
        if (r.path == QLatin1String("/member/loginByIm.do"))
            ++(r.headers.value("user-agent").contains(QLatin1String("QtWebEngine")) ? byEngine : byClient);
    EXPECT_EQ(byClient, 1);
    EXPECT_EQ(byEngine, 0);
}
