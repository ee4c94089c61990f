#include "TFmDownloadProp_2013.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "props/DownloadPropThr.h"
#include "props/PropService.h"
#include "web/Accounts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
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
constexpr int kLogMaxLines = 4000;
}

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
    rbService = new QRadioButton(QStringLiteral("1.直接下载"), rgDType);
    rbLogin = new QRadioButton(QStringLiteral("2.登录下载"), rgDType);
    rbPublishPage = new QRadioButton(QStringLiteral("3.发布商品接口下载"), rgDType);
    rbService->setChecked(true);
    for (QRadioButton *rb : {rbService, rbLogin, rbPublishPage})
        routes->addWidget(rb);
    auto *accounts = new QHBoxLayout;
    cbbWWName = new QComboBox(rgDType);
    cbbWWName->setMinimumWidth(180);
    btnRefreshList = new QPushButton(QStringLiteral("刷新列表"), rgDType);
    btnDownChromeWWList = new QPushButton(QStringLiteral("下载读取本机旺旺插件"), rgDType);
    btnDownChromeWWList->hide();
    accounts->addWidget(cbbWWName);
    accounts->addWidget(btnRefreshList);
    accounts->addWidget(btnDownChromeWWList);
    accounts->addStretch(1);
    routes->addLayout(accounts);
    root->addWidget(rgDType);

    chkDownAll = new QCheckBox(QStringLiteral("强制下载"), this);
    chkAutoFill = new QCheckBox(QStringLiteral("自动填充淘宝新增的必填属性"), this);
    root->addWidget(chkDownAll);
    root->addWidget(chkAutoFill);

    mmoLog = new QPlainTextEdit(this);
    mmoLog->setReadOnly(true);
    root->addWidget(mmoLog, 1);

    auto *buttons = new QHBoxLayout;
    btnDownload = new QPushButton(QStringLiteral("开始下载"), this);
    btnSTOP = new QPushButton(QStringLiteral("停止"), this);
    btnMinimize = new QPushButton(QStringLiteral("最小化"), this);
    btnCLose = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addStretch(1);
    for (QPushButton *b : {btnDownload, btnSTOP, btnMinimize, btnCLose})
        buttons->addWidget(b);
    root->addLayout(buttons);
    btnSTOP->setEnabled(false);

    tmrProgress = new QTimer(this);
    tmrProgress->setInterval(10000);
    connect(tmrProgress, &QTimer::timeout, this, &TFmDownloadProp_2013::tmrProgressTimer);
    connect(btnDownload, &QPushButton::clicked, this, &TFmDownloadProp_2013::btnDownloadClick);
    connect(btnSTOP, &QPushButton::clicked, this, &TFmDownloadProp_2013::btnSTOPClick);
    connect(btnRefreshList, &QPushButton::clicked, this, &TFmDownloadProp_2013::btnRefreshListClick);
    connect(btnCLose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnMinimize, &QPushButton::clicked, this, [this] {
        if (QWidget *main = parentWidget())
            main->window()->showMinimized();
    });
    connect(rbLogin, &QRadioButton::toggled, this, &TFmDownloadProp_2013::routeChanged);
    routeChanged();
    resize(560, 480);
}

TFmDownloadProp_2013::~TFmDownloadProp_2013()
{
    if (m_job) {
        m_job->stop();
        m_job->wait();
    }
}

bool TFmDownloadProp_2013::isRunning() const
{
    return m_job && !m_job->isFinished();
}

bool TFmDownloadProp_2013::waitForJob(int msecs)
{
    if (!m_job)
        return true;
    const bool ended = m_job->wait(ulong(msecs));
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::processEvents();
    return ended;
}

QString TFmDownloadProp_2013::logText() const
{
    return mmoLog->toPlainText();
}

void TFmDownloadProp_2013::Log(const QString &text)
{
    if (mmoLog->blockCount() > kLogMaxLines)
        mmoLog->clear();
    mmoLog->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + App::FixCharSet(text));
}

void TFmDownloadProp_2013::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    chkDownAll->setChecked(false);
    chkAutoFill->setChecked(true);
    if (m_shop.ShopType2 != 0) {
        mmoLog->appendPlainText(QString());
        mmoLog->appendPlainText(App::FixCharSet(
            QStringLiteral("您下载的宝贝不是淘宝宝贝,下载属性前请一定要先点过软件界面右边的 匹配宝贝类目 ，否则下载不到属性!")));
    }
}

void TFmDownloadProp_2013::routeChanged()
{
    const bool login = rbLogin->isChecked();
    cbbWWName->setEnabled(login);
    btnRefreshList->setEnabled(login);
    if (login && cbbWWName->count() == 0)
        btnRefreshListClick();
}

Web::AccountList *TFmDownloadProp_2013::accountList()
{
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
    btnRefreshList->setEnabled(rbLogin->isChecked());
}

void TFmDownloadProp_2013::btnDownloadClick()
{
    if (rbPublishPage->isChecked()) {
        m_wantsPublishPage = true;
        close();
        return;
    }
    if (isRunning() || m_awaitingLogin)
        return;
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
    if (!m_awaitingLogin)
        return;
    m_awaitingLogin = false;
    btnDownload->setEnabled(true);
    const auto accounts = Web::Accounts::process();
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
    delete m_job;
    m_job = new TDownloadPropThr_2013(this);
    m_job->setEntries(m_entries);
    m_job->setShopID(m_shop.ShopID);
    m_job->setDownType(rbLogin->isChecked() ? TDownloadPropThr_2013::OpenPlatformTool : TDownloadPropThr_2013::Service);
    m_job->setDownAll(chkDownAll->isChecked());
    m_job->setAutoFill(chkAutoFill->isChecked());
    m_job->setLoginURL(login);
    m_job->setSettings(ServiceSettings::load());
    connect(m_job, &App::Job::logLine, this, &TFmDownloadProp_2013::Log, Qt::QueuedConnection);
    connect(m_job, &App::Job::finished, this, &TFmDownloadProp_2013::jobEnded, Qt::QueuedConnection);
    m_job->start();
    m_started = true;
    Log(QStringLiteral("下载属性线程已启动..."));
    btnDownload->setEnabled(false);
    btnSTOP->setEnabled(true);
    tmrProgress->start();
}

void TFmDownloadProp_2013::btnSTOPClick()
{
    if (!isRunning())
        return;
    m_job->stop();
    Log(QStringLiteral("正在终止线程，请稍候..."));
}

void TFmDownloadProp_2013::tmrProgressTimer()
{
    if (!isRunning())
        return;
    const QString progress = m_job->progressText();
    if (!progress.isEmpty())
        Log(progress);
}

void TFmDownloadProp_2013::jobEnded()
{
    btnDownload->setEnabled(true);
    btnSTOP->setEnabled(false);
    tmrProgress->stop();
    Log(QStringLiteral("线程退出."));
}

void TFmDownloadProp_2013::closeEvent(QCloseEvent *e)
{
    if (isRunning()) {
        // The job ends after its current record.
        m_job->stop();
        m_job->wait();
        QCoreApplication::sendPostedEvents(this);
    }
    e->accept();
    done(m_started ? QDialog::Accepted : QDialog::Rejected);
}

void TFmDownloadProp_2013::reject()
{
    close();
}

} // namespace Props
