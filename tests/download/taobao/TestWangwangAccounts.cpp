// The Wangwang account list and the quick-login address, read from the login
// page by the real browser engine through the program's proxy setting. Every
// answer comes as a signal after the call has returned: nothing waits.
#include "download/taobao/WangwangAccounts.h"

#include "app/AppPath.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "support/EngineAtMarket.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>

using Taobao::WangwangAccounts;
using Test::FakeMarket;
using Test::EngineAtMarket;

namespace {

const QString kLocalEntry = QStringLiteral("本地登录文件");

QByteArray loginPage(bool quickButton)
{
    QString html = QStringLiteral(
        "<html><head><meta charset=\"gbk\"></head><body>"
        "<input type=\"radio\" name=\"u\" class=\"r-sso-user first\" value=\"cntaobaoseller1\">"
        "<input type=\"radio\" name=\"u\" class=\"r-sso-user\" value=\"cntaobao卖家二\">");
    if (quickButton)
        html += QStringLiteral(
            "<button id=\"J_SubmitQuick\" onclick=\"var c=document.querySelector('input[name=u]:checked');"
            "location.href='https://login.taobao.com/member/loginByIm.do?ticket=T42&u='+encodeURIComponent(c?c.value:'');\">"
            "快速登录</button>");
    return FakeMarket::gbk(html + QStringLiteral("</body></html>"));
}

struct Answers {
    std::optional<Web::AccountList::List> list;
    std::optional<std::pair<QString, QString>> login;   // account, address

    explicit Answers(Web::AccountList &accounts)
    {
        QObject::connect(&accounts, &Web::AccountList::listRead, &accounts,
                         [this](const Web::AccountList::List &l) { list = l; });
        QObject::connect(&accounts, &Web::AccountList::loginUrlRead, &accounts,
                         [this](const QString &a, const QString &u) { login = std::make_pair(a, u); });
    }
};

} // namespace

TEST(WangwangAccounts, ListAndQuickLoginAddressComeAfterTheCallsReturn)
{
    ProgramFolder folder(false);
    EngineAtMarket at;
    at.market().route("login.taobao.com", "/member/login.jhtml", FakeMarket::html(loginPage(true)));
    at.market().route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("logged in"));
    ASSERT_TRUE(at.settle());

    WangwangAccounts accounts;
    Answers answers(accounts);
    accounts.read();
    EXPECT_FALSE(answers.list.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.list.has_value(); }, 30000));
    EXPECT_EQ(answers.list->entries, (QStringList{"seller1", QStringLiteral("卖家二")}));
    EXPECT_EQ(answers.list->logLines, QStringList{QStringLiteral("获取旺旺列表完成，本机共有2个旺旺登录.")});
    EXPECT_TRUE(answers.list->status.isEmpty());

    accounts.requestLoginUrl(QStringLiteral("卖家二"));
    EXPECT_FALSE(answers.login.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.login.has_value(); }, 30000));
    EXPECT_EQ(answers.login->first, QStringLiteral("卖家二"));
    const QUrl url(answers.login->second);
    EXPECT_EQ(url.path(), "/member/loginByIm.do") << answers.login->second.toStdString();
    EXPECT_EQ(QUrlQuery(url).queryItemValue("u", QUrl::FullyDecoded), QStringLiteral("cntaobao卖家二"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue("ticket"), "T42");
    // Caught before it was followed: the one-time address is still unused.
    EXPECT_EQ(at.market().hits("login.taobao.com", "/member/loginByIm.do"), 0);
}

TEST(WangwangAccounts, ASlowPageAndAMissingQuickLoginEndInTimeAndTellTheUser)
{
    ProgramFolder folder(false);
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    EngineAtMarket at;
    ASSERT_TRUE(at.settle());

    {
        FakeMarket::Response slow = FakeMarket::html(loginPage(true));
        slow.delayMs = 4000;
        at.market().route("login.taobao.com", "/member/login.jhtml", slow);
        WangwangAccounts accounts;
        accounts.setTimeouts(300, 300, 300);
        Answers answers(accounts);
        QElapsedTimer clock;
        clock.start();
        accounts.read();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.list.has_value(); }, 30000));
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_TRUE(answers.list->entries.isEmpty());
        EXPECT_FALSE(answers.list->status.isEmpty());
    }

    at.market().route("login.taobao.com", "/member/login.jhtml", FakeMarket::html(loginPage(false)));
    WangwangAccounts accounts;
    accounts.setTimeouts(15000, 5000, 500);
    Answers answers(accounts);
    accounts.read();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.list.has_value(); }, 30000));
    ASSERT_EQ(answers.list->entries.size(), 2);
    accounts.requestLoginUrl("seller1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.login.has_value(); }, 30000));
    EXPECT_EQ(answers.login->first, "seller1");
    EXPECT_TRUE(answers.login->second.isEmpty());
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("操作超时,请重新操作.")});
}

TEST(WangwangAccounts, AnEmptyListOffersTheLoginFileOrTellsHowToLogIn)
{
    struct Case {
        const char *name;
        bool loginFile;
        QString page;
        QStringList entries;
        QString secondLine;
        bool status;
    };
    const Case cases[] = {
        {"login file", true, {}, {kLocalEntry},
         QStringLiteral("程序检测到本机已有登录文件，请保证它是最新的，时间过长或已经使用过的会失效。"), false},
        {"old browser", false, QStringLiteral("<title>低版本浏览器升级提醒</title>"), {},
         QStringLiteral("您的系统IE版本过低,请使用Karvelo插件来读取本机旺旺列表。读取后重新点击“刷新列表”按钮即可。"), true},
        {"nobody logged in", false, QStringLiteral("<html></html>"), {},
         QStringLiteral("本机没有发现登录有旺旺账号,请在本机随意登录一个旺旺账号(不能是客服E号)。登录后请点“刷新列表”按钮."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(false);
        if (c.loginFile)
            folder.write(QStringLiteral("login.txt"), "\r\nhttps://login.taobao.com/member/loginByIm.do?ticket=FILE\r\n");
        const auto list = WangwangAccounts::listFor(WangwangAccounts::accountsInPage(c.page), c.page);
        EXPECT_EQ(list.entries, c.entries);
        ASSERT_EQ(list.logLines.size(), 2);
        EXPECT_EQ(list.logLines[0], QStringLiteral("获取旺旺列表完成，本机共有0个旺旺登录."));
        EXPECT_EQ(list.logLines[1], c.secondLine);
        EXPECT_EQ(!list.status.isEmpty(), c.status);

        // The login-file entry answers with the file's address; an account
        // with no list read has none. Both come from the event loop.
        WangwangAccounts accounts;
        Answers answers(accounts);
        accounts.requestLoginUrl(c.loginFile ? kLocalEntry : QStringLiteral("seller1"));
        EXPECT_FALSE(answers.login.has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.login.has_value(); }, 5000));
        EXPECT_EQ(answers.login->second,
                  c.loginFile ? QStringLiteral("https://login.taobao.com/member/loginByIm.do?ticket=FILE") : QString());
    }
}
