/*
 * Reads the Wangwang accounts a hidden browser sees on the login page, and gets a one-time
 * quick-login address for one of them. Listing is a small state machine: read() loads the page
 * under a load timeout. The completed load, or that timeout, moves on to fetching the HTML under a
 * second timeout. finishList then parses the HTML and emits listRead. A login request clicks the
 * account and the quick-login button by script, arms a navigation trap and starts the login timer;
 * trapped or loginTimedOut then emits loginUrlRead. Only read() creates the browser, so a login
 * request made before any read is answered with an empty address.
 */
#include "WangwangAccounts.h"

#include "app/AppPath.h"
#include "app/Prompt.h"
#include "download/taobao/DownloadSetup.h"
#include "download/taobao/FetchPolicy.h"
#include "web/engine/EngineBrowser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QWebEnginePage>

namespace Taobao {

// The quick-login list is read from this page, and the login script later runs on it, because the
// script acts on whatever page the browser holds.
static const QString kLoginPage = QStringLiteral("https://login.taobao.com/member/login.jhtml");
// The quick-login button navigates to the one-time address.
static const QString kQuickLoginMark = QStringLiteral("loginByIm.do");

WangwangAccounts::WangwangAccounts(QObject *parent) : Web::AccountList(parent)
{
    m_listTimer.setSingleShot(true);
    m_loginTimer.setSingleShot(true);
    m_loginTimer.setInterval(25000);   // 2500 passes of 10 ms
    connect(&m_listTimer, &QTimer::timeout, this, &WangwangAccounts::listTimedOut);
    connect(&m_loginTimer, &QTimer::timeout, this, &WangwangAccounts::loginTimedOut);
}

WangwangAccounts::~WangwangAccounts() = default;

// Only the login interval lives in a timer; the two list intervals are handed to m_listTimer at
// each step, so new values apply from the next read or step.
void WangwangAccounts::setTimeouts(int loadMs, int htmlMs, int loginMs)
{
    m_loadMs = loadMs;
    m_htmlMs = htmlMs;
    m_loginTimer.setInterval(loginMs);
}

// Created and connected once, on first use; only read() comes through here, while the other
// methods test or use m_engine directly.
Web::EngineBrowser *WangwangAccounts::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<Web::EngineBrowser>();
        connect(m_engine.get(), &Web::EngineBrowser::loadCompleted, this, &WangwangAccounts::loaded);
        connect(m_engine.get(), &Web::EngineBrowser::navigationTrapped, this, &WangwangAccounts::trapped);
    }
    return m_engine.get();
}

void WangwangAccounts::read()
{
    // Raising the number before starting makes the HTML callback of any earlier read fail its
    // check in readHtml, so a restarted read answers only once.
    ++m_readNo;
    m_step = Step::Loading;
    // The load timeout runs from the navigation; if loadCompleted never comes, listTimedOut reads
    // whatever HTML the page has so far.
    m_listTimer.start(m_loadMs);
    engine()->navigate(QUrl(kLoginPage));
}

void WangwangAccounts::loaded()
{
    // A load that completes while no list read waits for it, such as one after the login script,
    // starts nothing.
    if (m_step == Step::Loading)
        readHtml();
}

// In the ReadingHtml step the timeout means the HTML never arrived. The list is finished from
// empty text, which listFor turns into the login-file answer or the no-account answer.
void WangwangAccounts::listTimedOut()
{
    // A page that never completes is read as far as it came.
    if (m_step == Step::Loading)
        readHtml();
    else if (m_step == Step::ReadingHtml)
        finishList({});
}

void WangwangAccounts::readHtml()
{
    // The same timer restarts with the HTML interval; from now on its timeout finishes the list
    // empty.
    m_step = Step::ReadingHtml;
    m_listTimer.start(m_htmlMs);
    const quint64 no = m_readNo;
    // The callback may come after this object is gone, after a newer read, or after the timeout.
    // The QPointer, the read number and the step check drop such late answers, so finishList runs
    // once per read.
    const QPointer<WangwangAccounts> self(this);
    m_engine->readHtml([self, no](const QString &html) {
        if (self && self->m_readNo == no && self->m_step == Step::ReadingHtml)
            self->finishList(html);
    });
}

void WangwangAccounts::finishList(const QString &html)
{
    // Idle first, so a callback or timeout arriving later matches no step.
    m_step = Step::Idle;
    m_listTimer.stop();
    emit listRead(listFor(accountsInPage(html), html));
}

QStringList WangwangAccounts::accountsInPage(const QString &html)
{
    // Takes each input tag whose class contains r-sso-user, then its value attribute with every
    // cntaobao removed; for example value="cntaobaoshop01" gives shop01. A tag with no value, or
    // with only that text, adds nothing.
    static const QRegularExpression input(QStringLiteral("<input[^>]*class=\"[^\"]*r-sso-user[^\"]*\"[^>]*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression value(QStringLiteral("value=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    QStringList accounts;
    for (auto it = input.globalMatch(html); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const QString account = value.match(tag).captured(1).remove(QStringLiteral("cntaobao"));
        if (!account.isEmpty())
            accounts.append(account);
    }
    return accounts;
}

// Found accounts are returned at once with just the count line. With none, the login-file entry is
// offered when login.txt exists. Otherwise the log explains how to get accounts, using the old-IE
// wording when the page shows the upgrade notice, and status is set. Empty HTML thus gives zero
// accounts and one of these two answers.
WangwangAccounts::List WangwangAccounts::listFor(const QStringList &accounts, const QString &html)
{
    List list;
    list.entries = accounts;
    list.logLines << QStringLiteral("获取旺旺列表完成，本机共有%1个旺旺登录.").arg(list.entries.size());
    if (!list.entries.isEmpty())
        return list;
    if (QFile::exists(App::findAppFile(QStringLiteral("login.txt")))) {
        list.entries << QString::fromUtf16(kLocalLoginEntry);
        list.logLines << QStringLiteral("程序检测到本机已有登录文件，请保证它是最新的，时间过长或已经使用过的会失效。");
    } else {
        list.logLines << (html.contains(QStringLiteral("低版本浏览器升级提醒"))
                ? QStringLiteral("您的系统IE版本过低,请使用Karvelo插件来读取本机旺旺列表。读取后重新点击“刷新列表”按钮即可。")
                : QStringLiteral("本机没有发现登录有旺旺账号,请在本机随意登录一个旺旺账号(不能是客服E号)。登录后请点“刷新列表”按钮."));
        list.status = QStringLiteral("本机没有登录千牛或旺旺账号，请先任意登录一个账号，否则可能会有部分宝贝数据下载不完整。");
    }
    return list;
}

void WangwangAccounts::answerLater(const QString &account, const QString &url)
{
    // Answers always come from the event loop, never inside the request.
    QMetaObject::invokeMethod(this, [this, account, url] { emit loginUrlRead(account, url); }, Qt::QueuedConnection);
}

void WangwangAccounts::requestLoginUrl(const QString &account)
{
    // Any account text containing the login-file entry is answered from ReadLoginAddress, without
    // the browser.
    if (account.contains(QString::fromUtf16(kLocalLoginEntry))) {
        answerLater(account, ReadLoginAddress());
        return;
    }
    if (!m_engine) {
        answerLater(account, {});   // no list was read: nothing to log in with
        return;
    }
    // Quick login: pick the account's entry and press the quick-login button;
    // the navigation it starts carries the one-time address, which the
    // engine catches and cancels.
    m_loginAccount = account;
    // The trap is armed before the script runs, since runJavaScript does not wait and the click
    // may navigate at any time after; m_loginAccount holds the account for the answer.
    m_engine->setNavigationTrap(kQuickLoginMark);
    // The account goes in as a one-element JSON array read back as [0], so a quote in it stays
    // inside a string literal. The script clicks every entry whose value without cntaobao equals
    // it, then the quick-login button if there is one.
    const QString js = QStringLiteral(
        "(function(){var a=%1[0];var l=document.querySelectorAll('input[class*=\"r-sso-user\"]');"
        "for(var i=0;i<l.length;i++){if(l[i].value.replace('cntaobao','')==a){l[i].click();}}"
        "var b=document.getElementById('J_SubmitQuick');if(b){b.click();}})();")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{account}).toJson(QJsonDocument::Compact)));
    m_engine->page()->runJavaScript(js);
    // This timer is the only bound on the answer: either the trap fires or loginTimedOut answers
    // empty.
    m_loginTimer.start();
}

void WangwangAccounts::trapped(const QUrl &url)
{
    // A trap firing with no request pending, because the timer was stopped or ran out, is ignored,
    // so each request is answered once.
    if (!m_loginTimer.isActive())
        return;
    m_loginTimer.stop();
    m_engine->setNavigationTrap({});
    emit loginUrlRead(m_loginAccount, url.toString());
}

// Clears the trap, tells the user and answers with an empty address, which the form treats as a
// run without login.
void WangwangAccounts::loginTimedOut()
{
    if (m_engine)
        m_engine->setNavigationTrap({});
    App::showMessage(QStringLiteral("操作超时,请重新操作."));
    emit loginUrlRead(m_loginAccount, {});
}

} // namespace Taobao
