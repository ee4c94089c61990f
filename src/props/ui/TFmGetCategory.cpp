/*
 * Builds the category matching dialog and hands a configured TGetCategory to a JobPanel, which
 * runs it and logs its lines. Shortly after the first show, the dialog reads the local account
 * list. A start click with a chosen account first asks the AccountList for that account's login
 * address, and loginAddressRead starts the job when it answers. An empty account, or no account
 * list, starts the job at once with an empty address and the hidden user name and password.
 * closeEvent refuses while the panel says a run is going, and otherwise ends the dialog Accepted
 * if a job was started and Rejected if not.
 */
#include "TFmGetCategory.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/ui/JobPanel.h"
#include "app/ui/Named.h"
#include "props/GetCategory.h"
#include "web/Accounts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace Props {

namespace {
constexpr int kLogMaxLines = 2000;
}

using App::named;

TFmGetCategory::TFmGetCategory(const App::TShop &shop, QWidget *parent) : QDialog(parent), m_shop(shop)
{
    setWindowTitle(QStringLiteral("匹配分类"));
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("从其它网站复制宝贝到淘宝网,请用此功能自动获取宝贝类目！"), this));
    root->addWidget(new QLabel(QStringLiteral("请选择本机已登录的任意一个旺旺主账号(不能是子账号/客服账号):"), this));
    auto *accounts = new QHBoxLayout;
    cbbWWName = named(new QComboBox(this), "cbbWWName");
    cbbWWName->setMinimumWidth(180);
    btnRefreshList = named(new QPushButton(QStringLiteral("刷新列表"), this), "btnRefreshList");
    btnDownChromeWWList = named(new QPushButton(QStringLiteral("下载读取本机旺旺插件"), this), "btnDownChromeWWList");
    btnDownChromeWWList->hide();
    edtUserName = named(new QLineEdit(this), "edtUserName");
    edtPsd = named(new QLineEdit(this), "edtPsd");
    edtPsd->setEchoMode(QLineEdit::Password);
    edtUserName->hide();
    edtPsd->hide();
    accounts->addWidget(cbbWWName);
    accounts->addWidget(btnRefreshList);
    accounts->addWidget(btnDownChromeWWList);
    accounts->addStretch(1);
    root->addLayout(accounts);
    chkUpdateAll = named(new QCheckBox(QStringLiteral("强制全部更新(不勾则只获取没类目的宝贝)"), this), "chkUpdateAll");
    root->addWidget(chkUpdateAll);

    m_panel = new App::JobPanel(this);
    m_panel->setObjectName(QStringLiteral("mmoLog"));
    m_panel->setLogCap(kLogMaxLines);
    // Own lines are only charset-fixed, while job lines get a stamp and two spaces, e.g. "09:30:05
    // " before the text.
    m_panel->setOwnLineFormat([](const QString &text) { return App::FixCharSet(text); });
    m_panel->setJobLineFormat([](const QString &text) {
        return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ") + App::FixCharSet(text);
    });
    m_panel->setStopLine(QStringLiteral("正在终止线程..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);
    root->addWidget(m_panel, 1);

    auto *buttons = new QHBoxLayout;
    btnDownload = named(new QPushButton(QStringLiteral("开始获取类目"), this), "btnDownload");
    btnSTOP = named(m_panel->stopButton(), "btnSTOP");
    // The panel's stop button moves out of its bottom row into the dialog's button row.
    m_panel->bottomRow()->removeWidget(btnSTOP);
    btnMinimize = named(new QPushButton(QStringLiteral("最小化"), this), "btnMinimize");
    btnCLose = named(new QPushButton(QStringLiteral("关闭"), this), "btnCLose");
    buttons->addStretch(1);
    for (QPushButton *b : {btnDownload, btnSTOP, btnMinimize, btnCLose})
        buttons->addWidget(b);
    root->addLayout(buttons);
    m_panel->addIdleOnly(btnDownload);

    connect(btnDownload, &QPushButton::clicked, this, &TFmGetCategory::btnDownloadClick);
    connect(btnRefreshList, &QPushButton::clicked, this, &TFmGetCategory::btnRefreshListClick);
    connect(btnCLose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnMinimize, &QPushButton::clicked, this, [this] {
        if (QWidget *main = parentWidget())
            main->window()->showMinimized();
    });
    resize(560, 460);
}

TFmGetCategory::~TFmGetCategory() = default;

bool TFmGetCategory::isRunning() const
{
    return m_panel->isRunning();
}

bool TFmGetCategory::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

QString TFmGetCategory::logText() const
{
    return m_panel->logText();
}

void TFmGetCategory::Log(const QString &text)
{
    m_panel->log(text);
}

void TFmGetCategory::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // Forced update starts checked for any non-zero ShopType2 and unchecked otherwise.
    chkUpdateAll->setChecked(m_shop.ShopType2 != 0);
    m_panel->appendLine(QStringLiteral("请点击上面的开始下载按钮来更新宝贝类目!"));
    // The list is read once the window is up (reading it starts the browser engine).
    QTimer::singleShot(200, this, [this] {
        // Skipped if the list was already filled or a login request is pending when the 200 ms
        // pass.
        if (cbbWWName->count() == 0 && !m_awaitingLogin)
            btnRefreshListClick();
    });
}

Web::AccountList *TFmGetCategory::accountList()
{
    // Created on first use and kept, so its signals are wired once; without a Web::Accounts
    // process, nullptr makes refresh do nothing and download start at once.
    if (!m_accounts) {
        const auto accounts = Web::Accounts::process();
        if (!accounts)
            return nullptr;
        m_accounts = accounts->newAccountList();
        connect(m_accounts.get(), &Web::AccountList::listRead, this,
                [this](const Web::AccountList::List &list) { accountsRead(list.entries, list.logLines); });
        connect(m_accounts.get(), &Web::AccountList::loginUrlRead, this, &TFmGetCategory::loginAddressRead);
    }
    return m_accounts.get();
}

void TFmGetCategory::btnRefreshListClick()
{
    Web::AccountList *list = accountList();
    if (!list)
        return;
    cbbWWName->clear();
    // Stays disabled until accountsRead answers.
    btnRefreshList->setEnabled(false);
    list->read();
}

void TFmGetCategory::accountsRead(const QStringList &entries, const QStringList &logLines)
{
    cbbWWName->clear();
    cbbWWName->addItems(entries);
    for (const QString &line : logLines)
        Log(line);
    if (entries.isEmpty())
        btnDownChromeWWList->show();
    // Unlike the property dialog, this one has no route to check, so the refresh button is always
    // re-enabled.
    btnRefreshList->setEnabled(true);
}

void TFmGetCategory::btnDownloadClick()
{
    // Clicks are ignored while a job runs or a login address is pending, so one click starts at
    // most one job.
    if (isRunning() || m_awaitingLogin)
        return;
    // Any non-empty combo text asks for a login address.
    const QString account = cbbWWName->currentText();
    Web::AccountList *list = account.isEmpty() ? nullptr : accountList();
    if (!list) {
        startJob({});   // the password login of the hidden fields, if any
        return;
    }
    m_awaitingLogin = true;
    btnDownload->setEnabled(false);
    list->requestLoginUrl(account);   // 本地登录文件: login.txt
}

void TFmGetCategory::loginAddressRead(const QString &account, const QString &url)
{
    // Only an answer to a pending request is used; any later answer is dropped.
    if (!m_awaitingLogin)
        return;
    m_awaitingLogin = false;
    btnDownload->setEnabled(true);
    const auto accounts = Web::Accounts::process();
    // An account whose text contains the local login entry may go on with an empty URL; any other
    // account stops here on an empty one.
    const bool loginFile = accounts && account.contains(accounts->localLoginEntry());
    if (url.isEmpty() && !loginFile)
        return;   // timed out; the user was told
    // A debugging aid: the log holding just "loginurl" shows the address, on screen only.
    if (m_panel->logView()->toPlainText() == QLatin1String("loginurl")) {
        // This path starts no job and leaves m_started unchanged.
        m_panel->clearLog();
        m_panel->appendLine(url);
        return;
    }
    startJob(url);
}

void TFmGetCategory::startJob(const QString &login)
{
    auto *job = new TGetCategory;
    job->setShopID(m_shop.ShopID);
    job->setDownAll(chkUpdateAll->isChecked());
    job->setLoginURL(login);
    // Both hidden fields are passed on every start, even when a login address is set.
    job->setAccount(edtUserName->text(), edtPsd->text());
    m_panel->start(job);
    // Set as soon as the job is handed over, so closing after a failed or stopped run still ends
    // Accepted.
    m_started = true;
}

void TFmGetCategory::closeEvent(QCloseEvent *e)
{
    // The panel decides whether a run blocks closing; with AfterEnd the window goes once the job
    // has ended.
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    e->accept();
    done(m_started ? QDialog::Accepted : QDialog::Rejected);
}

void TFmGetCategory::reject()
{
    // Escape goes through close(), so closeEvent's run check and result choice apply to it too.
    close();
}

} // namespace Props
