/*
 * Builds the category property download dialog and hands a configured TDownloadPropThr_2013 to a
 * JobPanel, which runs it and logs its lines. A download click takes one of three paths. The
 * publish-page route only sets m_wantsPublishPage and closes. The service route, the login route
 * with an empty account, or a missing account list starts the job at once. Otherwise the dialog
 * asks the AccountList for the account's login address, and the job starts only when
 * loginAddressRead answers. While a job runs, a ten-second timer copies its progress text into the
 * log. choosePropDialog decides, outside the dialog, which property dialog the caller opens.
 */
#include "TFmDownloadProp_2013.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/ui/JobPanel.h"
#include "app/ui/Named.h"
#include "props/DownloadPropThr.h"
#include "props/PropService.h"
#include "web/Accounts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace Props {

namespace {
// Line cap handed to the panel's log, twice the category matching dialog's.
constexpr int kLogMaxLines = 4000;
}

using App::named;

// An Alibaba package or an existing 2013 file always selects the publish-page dialog. Otherwise an
// Alibaba shop gets the publish page with the property set as fallback, and every other shop type
// gets the property set dialog. Example: (false, false, App::PlatformAlibaba) gives
// PublishPageThenPropertySet, while (false, true, App::PlatformAlibaba) gives PublishPage.
PropDialogChoice choosePropDialog(bool alibabaPackage, bool has2013File, int shopType2)
{
    if (alibabaPackage || has2013File)
        return PropDialogChoice::PublishPage;
    return shopType2 != App::PlatformAlibaba ? PropDialogChoice::PropertySet
                                             : PropDialogChoice::PublishPageThenPropertySet;
}

TFmDownloadProp_2013::TFmDownloadProp_2013(const App::TShop &shop, const QList<LoopEntry> &entries, QWidget *parent)
    : QDialog(parent), m_shop(shop), m_entries(entries)
{
    setWindowTitle(QStringLiteral("下载淘宝宝贝属性"));
    auto *root = new QVBoxLayout(this);

    auto *rgDType = new QGroupBox(QStringLiteral("读取属性方式  (保持默认值即可,其它为备用方式)"), this);
    auto *routes = new QVBoxLayout(rgDType);
    rgDType->setObjectName(QStringLiteral("rgDType"));
    rbService = named(new QRadioButton(QStringLiteral("1.直接下载"), rgDType), "rbService");
    rbLogin = named(new QRadioButton(QStringLiteral("2.登录下载"), rgDType), "rbLogin");
    rbPublishPage = named(new QRadioButton(QStringLiteral("3.发布商品接口下载"), rgDType), "rbPublishPage");
    // The service route is the default, and the routeChanged call at the end of the constructor
    // then disables the account row.
    rbService->setChecked(true);
    for (QRadioButton *rb : {rbService, rbLogin, rbPublishPage})
        routes->addWidget(rb);
    auto *accounts = new QHBoxLayout;
    cbbWWName = named(new QComboBox(rgDType), "cbbWWName");
    cbbWWName->setMinimumWidth(180);
    btnRefreshList = named(new QPushButton(QStringLiteral("刷新列表"), rgDType), "btnRefreshList");
    btnDownChromeWWList = named(new QPushButton(QStringLiteral("下载读取本机旺旺插件"), rgDType), "btnDownChromeWWList");
    // Shown only after an account read comes back empty, in accountsRead, and never hidden again.
    btnDownChromeWWList->hide();
    accounts->addWidget(cbbWWName);
    accounts->addWidget(btnRefreshList);
    accounts->addWidget(btnDownChromeWWList);
    accounts->addStretch(1);
    routes->addLayout(accounts);
    root->addWidget(rgDType);

    chkDownAll = named(new QCheckBox(QStringLiteral("强制下载"), this), "chkDownAll");
    chkAutoFill = named(new QCheckBox(QStringLiteral("自动填充淘宝新增的必填属性"), this), "chkAutoFill");
    root->addWidget(chkDownAll);
    root->addWidget(chkAutoFill);

    // The log; closing during a run stops the job and goes once it has ended.
    m_panel = new App::JobPanel(this);
    m_panel->setLogCap(kLogMaxLines);
    // Own lines and job lines get the same stamp after FixCharSet, e.g. "09:30:05 下载属性线程已启动...".
    const auto stamped = [](const QString &text) {
        return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + App::FixCharSet(text);
    };
    m_panel->setOwnLineFormat(stamped);
    m_panel->setJobLineFormat(stamped);
    m_panel->setStopLine(QStringLiteral("正在终止线程，请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);
    root->addWidget(m_panel, 1);

    auto *buttons = new QHBoxLayout;
    btnDownload = named(new QPushButton(QStringLiteral("开始下载"), this), "btnDownload");
    // The stop button is the panel's own, taken out of its bottom row and placed with the dialog's
    // other buttons.
    btnSTOP = named(m_panel->stopButton(), "btnSTOP");
    m_panel->bottomRow()->removeWidget(btnSTOP);
    btnMinimize = named(new QPushButton(QStringLiteral("最小化"), this), "btnMinimize");
    btnCLose = named(new QPushButton(QStringLiteral("关闭"), this), "btnCLose");
    buttons->addStretch(1);
    for (QPushButton *b : {btnDownload, btnSTOP, btnMinimize, btnCLose})
        buttons->addWidget(b);
    root->addLayout(buttons);
    m_panel->addIdleOnly(btnDownload);

    tmrProgress = new QTimer(this);
    // While a job runs, tmrProgressTimer logs its progress every 10 s; startJob starts the timer
    // and jobEnded stops it.
    tmrProgress->setInterval(10000);
    connect(tmrProgress, &QTimer::timeout, this, &TFmDownloadProp_2013::tmrProgressTimer);
    connect(btnDownload, &QPushButton::clicked, this, &TFmDownloadProp_2013::btnDownloadClick);
    connect(m_panel, &App::JobPanel::ended, this, &TFmDownloadProp_2013::jobEnded);
    connect(btnRefreshList, &QPushButton::clicked, this, &TFmDownloadProp_2013::btnRefreshListClick);
    connect(btnCLose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnMinimize, &QPushButton::clicked, this, [this] {
        if (QWidget *main = parentWidget())
            main->window()->showMinimized();
    });
    // Only rbLogin's toggle is watched, because the account row depends only on whether the login
    // route is chosen; the direct call sets the starting state.
    connect(rbLogin, &QRadioButton::toggled, this, &TFmDownloadProp_2013::routeChanged);
    routeChanged();
    resize(560, 480);
}

TFmDownloadProp_2013::~TFmDownloadProp_2013() = default;

bool TFmDownloadProp_2013::isRunning() const
{
    return m_panel->isRunning();
}

bool TFmDownloadProp_2013::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

QString TFmDownloadProp_2013::logText() const
{
    return m_panel->logText();
}

void TFmDownloadProp_2013::Log(const QString &text)
{
    m_panel->log(text);
}

void TFmDownloadProp_2013::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Runs once per dialog, so later shows, such as after minimising, keep the user's choices.
    if (m_shown)
        return;
    m_shown = true;
    chkDownAll->setChecked(false);
    chkAutoFill->setChecked(true);
    // Any non-zero ShopType2 gets the reminder to run category matching first.
    if (m_shop.ShopType2 != 0) {
        m_panel->appendLine(QString());
        m_panel->appendLine(App::FixCharSet(
            QStringLiteral("您下载的宝贝不是淘宝宝贝,下载属性前请一定要先点过软件界面右边的 匹配宝贝类目 ，否则下载不到属性!")));
    }
}

void TFmDownloadProp_2013::routeChanged()
{
    const bool login = rbLogin->isChecked();
    cbbWWName->setEnabled(login);
    btnRefreshList->setEnabled(login);
    // Choosing the login route while the list is empty reads the accounts at once.
    if (login && cbbWWName->count() == 0)
        btnRefreshListClick();
}

Web::AccountList *TFmDownloadProp_2013::accountList()
{
    // Created on first use and kept, so the two signals are wired once. Without a Web::Accounts
    // process this returns nullptr, refresh does nothing, and download starts without a login
    // address.
    if (!m_accounts) {
        const auto accounts = Web::Accounts::process();
        if (!accounts)
            return nullptr;
        m_accounts = accounts->newAccountList();
        connect(m_accounts.get(), &Web::AccountList::listRead, this,
                [this](const Web::AccountList::List &list) { accountsRead(list.entries, list.logLines); });
        connect(m_accounts.get(), &Web::AccountList::loginUrlRead, this, &TFmDownloadProp_2013::loginAddressRead);
    }
    return m_accounts.get();
}

void TFmDownloadProp_2013::btnRefreshListClick()
{
    Web::AccountList *list = accountList();
    if (!list)
        return;
    cbbWWName->clear();
    // Stays disabled until accountsRead answers.
    btnRefreshList->setEnabled(false);
    list->read();   // the accounts come to accountsRead
}

void TFmDownloadProp_2013::accountsRead(const QStringList &entries, const QStringList &logLines)
{
    cbbWWName->clear();
    cbbWWName->addItems(entries);
    for (const QString &line : logLines)
        Log(line);
    if (entries.isEmpty())
        btnDownChromeWWList->show();
    // Re-enabled only if the login route is still chosen, which matches routeChanged.
    btnRefreshList->setEnabled(rbLogin->isChecked());
}

void TFmDownloadProp_2013::btnDownloadClick()
{
    // No job runs on this route: the dialog only marks the choice and closes, so it ends Rejected
    // unless an earlier run had started.
    if (rbPublishPage->isChecked()) {
        m_wantsPublishPage = true;
        close();
        return;
    }
    // Clicks are ignored while a job runs or a login address is pending, so one click starts at
    // most one job.
    if (isRunning() || m_awaitingLogin)
        return;
    // The service route always passes an empty account and so never asks for a login address; an
    // empty login combo does the same.
    const QString account = rbLogin->isChecked() ? cbbWWName->currentText() : QString();
    Web::AccountList *list = account.isEmpty() ? nullptr : accountList();
    if (!list) {
        startJob({});
        return;
    }
    // The download starts once the address is there (loginAddressRead).
    m_awaitingLogin = true;
    btnDownload->setEnabled(false);
    list->requestLoginUrl(account);   // 本地登录文件: login.txt
}

void TFmDownloadProp_2013::loginAddressRead(const QString &account, const QString &url)
{
    // Only an answer to a pending request is used; any later answer is dropped.
    if (!m_awaitingLogin)
        return;
    m_awaitingLogin = false;
    btnDownload->setEnabled(true);
    const auto accounts = Web::Accounts::process();
    // An account whose text contains the local login entry may start with an empty URL; any other
    // account with an empty URL stops here.
    const bool loginFile = accounts && account.contains(accounts->localLoginEntry());
    if (url.isEmpty() && !loginFile)
        return;   // timed out; the user was told
    // The address is a one-time credential: never logged in full.
    if (App::hasSwitchFile(QStringLiteral("debug.txt")))
        Log(QStringLiteral("登录链接：") + redactedAddress(url));
    startJob(url);
}

void TFmDownloadProp_2013::startJob(const QString &login)
{
    auto *job = new TDownloadPropThr_2013;
    job->setEntries(m_entries);
    job->setShopID(m_shop.ShopID);
    // The login route maps to OpenPlatformTool even when the address is empty.
    job->setDownType(rbLogin->isChecked() ? TDownloadPropThr_2013::OpenPlatformTool : TDownloadPropThr_2013::Service);
    job->setDownAll(chkDownAll->isChecked());
    job->setAutoFill(chkAutoFill->isChecked());
    job->setLoginURL(login);
    // Service settings are loaded fresh for every job.
    job->setSettings(ServiceSettings::load());
    m_panel->start(job);
    m_started = true;
    Log(QStringLiteral("下载属性线程已启动..."));
    tmrProgress->start();
}

void TFmDownloadProp_2013::btnSTOPClick()
{
    m_panel->stop();
}

void TFmDownloadProp_2013::tmrProgressTimer()
{
    if (!isRunning())
        return;
    // isRunning was checked first, so the panel holds a job to ask.
    const QString progress = m_panel->jobAs<TDownloadPropThr_2013>()->progressText();
    if (!progress.isEmpty())
        Log(progress);
}

void TFmDownloadProp_2013::jobEnded()
{
    tmrProgress->stop();
    Log(QStringLiteral("线程退出."));
}

void TFmDownloadProp_2013::closeEvent(QCloseEvent *e)
{
    // During a run: the job stops after its current record, and the window
    // goes once it has ended.
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    e->accept();
    // Accepted if any job was started, even one stopped early, and Rejected otherwise.
    done(m_started ? QDialog::Accepted : QDialog::Rejected);
}

void TFmDownloadProp_2013::reject()
{
    // Escape goes through close(), so closeEvent's run check and result choice apply to it too.
    close();
}

} // namespace Props
