// "2.登录下载" end to end: the dialog reads the accounts of the login page in
// the real browser engine, waits for the chosen account's quick-login address
// without blocking, and the job logs in with it once.
#include "props/PropFixture.h"
#include "export/ExportFixture.h"
#include "props/ui/TFmDownloadProp_2013.h"
#include "support/EngineAtMarket.h"
#include "support/InstalledAccounts.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using Props::TFmDownloadProp_2013;
using Test::FakeMarket;

// Builds a login page with two account radios, one of them non-ASCII, whose quick-login button
// navigates to loginByIm.do with ticket T42 and the checked account; the job must take that
// address from the browser and send it itself.
TEST(DownloadPropLogin, TheChosenAccountsAddressComesWithoutWaitingAndLogsTheJobIn)
{
    ExportTest::ProgramFolder folder;
    ::Test::EngineAtMarket at;
    FakeMarket &market = at.market();
    // The page is served GBK-encoded and says so in its meta tag, so the account names must
    // survive that decoding.
    market.route("login.taobao.com", "/member/login.jhtml", FakeMarket::html(FakeMarket::gbk(QStringLiteral(
        "<html><head><meta charset=\"gbk\"></head><body>"
        "<input type=\"radio\" name=\"u\" class=\"r-sso-user\" value=\"cntaobaoseller1\">"
        "<input type=\"radio\" name=\"u\" class=\"r-sso-user\" value=\"cntaobao卖家二\">"
        "<button id=\"J_SubmitQuick\" onclick=\"var c=document.querySelector('input[name=u]:checked');"
        "location.href='https://login.taobao.com/member/loginByIm.do?ticket=T42&u='+encodeURIComponent(c.value);\">"
        "快速登录</button></body></html>"))));
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    market.route("open.taobao.com", "/apitools/apiPropTools.htm",
                 FakeMarket::html("<input name='_tb_token_' type='hidden' value='tok42'>"));
    // The route is keyed by the full target, token included, so the property reply only answers a
    // request that carries tok42 as read from the apiPropTools page.
    market.route("open.taobao.com", "/apitools/ajax_props.do?_tb_token_=tok42&cid=50000671&act=props&restBool=false",
                 FakeMarket::html(PropTest::propertySet()));
    ASSERT_TRUE(at.settle());
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{QStringLiteral("category"), QStringLiteral("50000671")}});

    // One checked category, 50000671, matching the item added above.
    TFmDownloadProp_2013 dlg(shop, {{true, 50000671}});
    dlg.show();
    auto *rbLogin = dlg.findChild<QRadioButton *>(QStringLiteral("rbLogin"));
    auto *cbbWWName = dlg.findChild<QComboBox *>(QStringLiteral("cbbWWName"));
    auto *btnDownload = dlg.findChild<QPushButton *>(QStringLiteral("btnDownload"));
    ASSERT_TRUE(rbLogin && cbbWWName && btnDownload);
    rbLogin->setChecked(true);   // reads the list
    // Right after checking, the list is still empty: it is read in the background.
    EXPECT_EQ(cbbWWName->count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cbbWWName->count() == 2; }, 30000)) << dlg.logText().toStdString();
    // Index 1 picks the non-ASCII account, so its encoding through the address is checked too.
    cbbWWName->setCurrentIndex(1);

    btnDownload->click();
    // The click returns at once; the job waits for the address instead of blocking the dialog.
    EXPECT_FALSE(dlg.hasStarted());   // the address is still on its way
    EXPECT_FALSE(btnDownload->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.hasStarted(); }, 30000)) << dlg.logText().toStdString();
    ASSERT_TRUE(dlg.waitForJob(60000));

    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("登录成功.程序准备下载属性..."))) << log.toStdString();
    // The ticket must not appear in the log.
    EXPECT_FALSE(log.contains(QStringLiteral("T42"))) << log.toStdString();
    // The address the browser caught was used once, by the job's own client.
    QList<FakeMarket::Request> logins;
    for (const FakeMarket::Request &r : market.requests())
        if (r.path == QLatin1String("/member/loginByIm.do"))
            logins << r;
    // Exactly one login request reached the server and its user-agent is not the engine's, so the
    // browser's own navigation did not get through and the job's HTTP client sent the address.
    ASSERT_EQ(logins.size(), 1);
    EXPECT_FALSE(logins[0].headers.value("user-agent").contains(QLatin1String("QtWebEngine")));
    const QUrlQuery query(logins[0].target.mid(logins[0].target.indexOf(u'?') + 1));
    EXPECT_EQ(query.queryItemValue("ticket"), "T42");
    // FullyDecoded turns the percent-encoded account back into text for the comparison.
    EXPECT_EQ(query.queryItemValue("u", QUrl::FullyDecoded), QStringLiteral("cntaobao卖家二"));
    // hits matches on the path alone, so any query on the props call counts; one hit means one
    // download.
    EXPECT_EQ(market.hits("open.taobao.com", "/apitools/ajax_props.do"), 1);
}
