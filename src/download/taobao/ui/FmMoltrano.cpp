/*
 * Runs the Taobao download dialog: a settings page of job-kind tabs and options, a log page built
 * around a JobPanel, and a browser tab. 开始下载 collects and checks the options, optionally waits for
 * a Wangwang login address from WangwangAccounts, then hands them to startRun. startRun adds the
 * browser's kept cookies, offers to resume a matching unfinished run from the run journal, and
 * starts a TReadShop through a browser proxy. While the job runs, a timer copies its live counters
 * into the bar and the counter label; jobEnded settles the bar, resets the buttons and shuts the
 * proxy down. m_awaitingLogin and m_readingAccounts hold 开始下载 back while their answers are
 * pending.
 */
#include "FmMoltrano.h"

#include "FmDownloadFilter.h"
#include "download/ContinueRun.h"
#include "download/taobao/WangwangAccounts.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/PicturePool.h"
#include "app/Prompt.h"
#include "app/RunJournal.h"
#include "app/ui/JobPanel.h"
#include "app/ui/Named.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/DownloadSetup.h"
#include "download/taobao/ReadShop.h"
#include "download/taobao/RunOptions.h"
#include "download/ui/BrowserJob.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Taobao {

using App::named;

TFmMoltrano::TFmMoltrano(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FmMoltrano"));
    setWindowTitle(QStringLiteral("下载宝贝--复制淘宝/天猫商品"));
    // Title bar and buttons above the task bar, whatever the screen.
    const QRect free = screen() ? screen()->availableGeometry() : QRect(0, 0, 900, 728);
    // For example, a 1366×768 screen with a 40-pixel task bar leaves 1366×728, which gives
    // min(900, 1350) = 900 by min(680, 680) = 680; with no screen the fallback gives the same
    // size.
    resize(std::min(900, free.width() - 16), std::min(680, free.height() - 48));
    auto *layout = new QVBoxLayout(this);
    rtsMain = named(new QTabWidget(this), "rtsMain");
    layout->addWidget(rtsMain);

    // Settings page: the job-kind tabs above the options.
    tsSettings = named(new QWidget, "tsSettings");
    auto *sl = new QVBoxLayout(tsSettings);
    rtsInput = named(new QTabWidget(tsSettings), "rtsInput");
    rtsShop = named(buildShopTab(), "rtsShop");
    rtsCate = named(buildCateTab(), "rtsCate");
    rtsItemList = named(buildItemListTab(), "rtsItemList");
    rtsBySTB = named(buildSearchTab(), "rtsBySTB");
    rtsDownloadByFX = named(buildFxTab(), "rtsDownloadByFX");
    rtsDown = named(buildListTab(), "rtsDown");
    rtsOther = named(new QWidget, "rtsOther");
    auto *ol = new QVBoxLayout(rtsOther);
    ol->addWidget(new QLabel(QStringLiteral("其它网站的宝贝请使用主窗口的其它下载功能。"), rtsOther));
    // This tab has no content: choosing it toggles the classic tabs and jumps back to rtsDown, as
    // handled in the currentChanged connection below.
    rtsShowOldDT = named(new QWidget, "rtsShowOldDT");
    rtsInput->addTab(rtsShop, QStringLiteral("整店下载"));
    rtsInput->addTab(rtsCate, QStringLiteral("分类下载"));
    rtsInput->addTab(rtsItemList, QStringLiteral("单个下载"));
    rtsInput->addTab(rtsBySTB, QStringLiteral("搜索下载"));
    rtsInput->addTab(rtsDownloadByFX, QStringLiteral("分销平台"));
    rtsInput->addTab(rtsDown, QStringLiteral("复制/下载店铺宝贝"));
    rtsInput->addTab(rtsOther, QStringLiteral("下载其它"));
    rtsInput->addTab(rtsShowOldDT, QStringLiteral("显示经典下载方式"));
    sl->addWidget(rtsInput);
    sl->addWidget(buildOptions());
    rtsMain->addTab(tsSettings, QStringLiteral("下载设置"));

    // Log page: the job panel, its bar beside the run's counters.
    tsDownLog = named(new QWidget, "tsDownLog");
    auto *ll = new QVBoxLayout(tsDownLog);
    m_panel = new App::JobPanel(tsDownLog);
    m_panel->setLogCap(kLogMemoMaxLines);
    m_panel->setOwnLineFormat([](const QString &text) { return downloadLogLine(text); });
    // Lines from the job are passed through FixCharSet, then formatted like the panel's own lines.
    m_panel->setJobLineFormat([](const QString &line) { return downloadLogLine(App::FixCharSet(line)); });
    m_panel->setStopLine(QStringLiteral("正在终止程序..."));
    m_panel->setCloseQuestion(QStringLiteral("正在下载宝贝，关闭窗口将停止下载。确定要停止下载并关闭窗口吗？"));
    m_panel->setCloseMode(App::JobPanel::CloseMode::Release);
    // A hand-over under way (page load or the user) waits no longer; the job
    // then sees the stop. The next run gets a new proxy.
    m_panel->setOnStop([this] {
        if (m_proxy)
            m_proxy->shutDown();
    });
    ll->addWidget(m_panel);
    pbDown = named(m_panel->progressBar(), "pbDown");
    pbDown->setVisible(true);
    // An empty 0..1 bar while idle; startRun switches it to busy, and updateProgress sets the
    // counted range.
    pbDown->setRange(0, 1);
    pbDown->setValue(0);
    pbDown->setTextVisible(true);
    // The bar follows only updateProgress and the job's counters, not the panel's own progress.
    m_panel->setFollowsJobProgress(false);
    lblCounters = named(new QLabel(tsDownLog), "lblCounters");
    lblCounters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnStop = m_panel->stopButton();
    // The panel's stop button leaves its row and joins the dialog's button row below; the counters
    // take its place beside the bar.
    m_panel->bottomRow()->removeWidget(btnStop);
    m_panel->bottomRow()->addWidget(lblCounters, 2);
    rtsMain->addTab(tsDownLog, QStringLiteral("下载进度"));
    rtsWeb = named(buildBrowserTab(), "rtsWeb");
    rtsMain->addTab(rtsWeb, QStringLiteral("淘宝网页"));

    auto *buttons = new QHBoxLayout;
    btnDown = named(new QPushButton(QStringLiteral("开始下载"), this), "btnDown");
    btnPause = named(new QPushButton(QStringLiteral("暂停"), this), "btnPause");
    btnCopyLog = named(new QPushButton(QStringLiteral("复制日志"), this), "btnCopyLog");
    btnMinimize = named(new QPushButton(QStringLiteral("最小化"), this), "btnMinimize");
    btnClose = named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");
    lblStatus = named(new QLabel(this), "lblStatus");
    // A long status text must not widen the dialog; on its own line the
    // buttons never cover it.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The minimum height keeps the status line's place even when it is empty.
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().height());
    layout->addWidget(lblStatus);
    buttons->addStretch(1);
    for (QPushButton *b : {btnDown, btnPause, btnStop, btnCopyLog, btnMinimize, btnClose})
        buttons->addWidget(b);
    // 暂停 shows only while running and 复制日志 only on the log tab: their
    // places stay, so no button moves under the mouse when a run starts.
    for (QPushButton *b : {btnPause, btnCopyLog}) {
        QSizePolicy keep = b->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        b->setSizePolicy(keep);
    }
    layout->addLayout(buttons);

    connect(btnDown, &QPushButton::clicked, this, &TFmMoltrano::btnDownClick);
    connect(btnPause, &QPushButton::clicked, this, &TFmMoltrano::btnPauseClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmMoltrano::btnCloseClick);
    connect(btnCopyLog, &QPushButton::clicked, this, &TFmMoltrano::btnCopyLogClick);
    connect(btnMinimize, &QPushButton::clicked, this, [this] {
        if (parentWidget())
            parentWidget()->window()->showMinimized();
    });
    connect(m_panel, &App::JobPanel::ended, this, &TFmMoltrano::jobEnded);
    connect(rtsMain, &QTabWidget::currentChanged, this,
            [this] { btnCopyLog->setVisible(rtsMain->currentWidget() == tsDownLog); });
    connect(rtsInput, &QTabWidget::currentChanged, this, [this](int index) {
        if (rtsInput->widget(index) == rtsShowOldDT) {
            showClassicTabs(!m_classicShown);
            rtsInput->setCurrentWidget(rtsDown);
        }
        updateDependentControls();
    });

    tmrWWList = new QTimer(this);
    tmrWWList->setSingleShot(true);
    // Started on each show while chkWWList is checked; it fires once, and tmrWWListTimer reads the
    // accounts only if the list is still empty.
    tmrWWList->setInterval(200);
    connect(tmrWWList, &QTimer::timeout, this, &TFmMoltrano::tmrWWListTimer);
    tmrProgress = new QTimer(this);
    // While a run is on, the counters are polled every 300 ms; jobEnded and closeEvent stop the
    // timer.
    tmrProgress->setInterval(300);
    connect(tmrProgress, &QTimer::timeout, this, &TFmMoltrano::updateProgress);

    nameControls();
    wireDependencies();
    setIdle(true);
    btnCopyLog->setVisible(false);
    // FormCreate.
    chkDescAddTitle->setChecked(true);
    showClassicTabs(false);
    rtsInput->setCurrentWidget(rtsDown);
    updateKeywordCaption();
    restoreLastInputs();
}

TFmMoltrano::~TFmMoltrano()
{
    // Here, while the proxy the stop hook shuts down is still there.
    m_panel->releaseJob();
}

void TFmMoltrano::updateProgress()
{
    const TReadShop *job = m_panel->jobAs<TReadShop>();
    if (!job)
        return;
    const TReadShop::LiveCounters c = job->live();
    // The picture count comes from the shared pool, not from the job.
    const int pictures = App::PicturePool::instance().running();
    // A shop page's count may be short of what its list pages show.
    const int total = c.total > 0 ? qMax(c.total, c.done) : 0;
    // For example, a total of 40 with 45 done gives a 0..45 bar at 45. A total of 0 means unknown:
    // a running job shows a busy bar, an ended one keeps its last range, and the label shows "?".
    if (total > 0) {
        pbDown->setRange(0, total);
        pbDown->setValue(c.done);
    } else if (isRunning()) {
        pbDown->setRange(0, 0);   // busy: how many is not known yet
    }
    lblCounters->setText(QStringLiteral("宝贝 %1/%2，成功 %3 个，失败 %4 个，图片下载中 %5 张")
                             .arg(c.done)
                             .arg(total > 0 ? QString::number(total) : QStringLiteral("?"))
                             .arg(c.saved)
                             .arg(c.failed)
                             .arg(pictures));
}

void TFmMoltrano::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The parent window's title replaces the dialog's own, but only when it has one.
    if (parentWidget() && !parentWidget()->window()->windowTitle().isEmpty())
        setWindowTitle(parentWidget()->window()->windowTitle());
    // Unchecked on every show, so it never carries over from an earlier showing.
    chkChangePicMD5->setChecked(false);
    updateKeywordCaption();
    if (chkWWList->isChecked())
        tmrWWList->start();
}

void TFmMoltrano::Log(const QString &text)
{
    m_panel->log(text);
}

QString TFmMoltrano::logText() const { return m_panel->logText(); }

bool TFmMoltrano::isRunning() const { return m_panel->isRunning(); }

void TFmMoltrano::btnDownClick()
{
    // Ignored while a run is on or a login address is pending, so a second click cannot start a
    // second run.
    if (isRunning() || m_awaitingLogin)
        return;
    DownloadOptions o = collectOptions();
    const QString problem = checkStartInputs(o);
    if (!problem.isEmpty()) {
        App::showMessage(problem);
        return;
    }
    completeRunOptions(o);
    if (o.DownloadType == DownloadShop && !o.isNewDown && o.CatName.startsWith(QStringLiteral("分类_")))
        o.CatName.clear();
    // Set once the inputs pass the checks; closeEvent then ends the dialog as Accepted.
    m_downloaded = true;

    // Only with the Wangwang option on and an account chosen. The options are copied and kept
    // until loginUrlRead takes them, and the button stays off meanwhile.
    if (chkWWList->isChecked() && cbbWWName->currentIndex() >= 0) {
        // The run starts once the address is there (loginUrlRead).
        m_awaitingLogin = std::make_unique<DownloadOptions>(o);
        btnDown->setEnabled(false);
        accounts()->requestLoginUrl(cbbWWName->currentText());
        return;
    }
    startRun(o);
}

void TFmMoltrano::loginUrlRead(const QString &, const QString &url)
{
    // An address that arrives with no start pending is dropped.
    if (!m_awaitingLogin)
        return;
    DownloadOptions o = *m_awaitingLogin;
    // Cleared before startRun, so once this run ends 开始下载 works again.
    m_awaitingLogin.reset();
    o.LoginURL = url;   // empty on failure: the run starts without login
    startRun(o);
}

void TFmMoltrano::startRun(DownloadOptions o)
{
    // The cookies the dialog's own browser keeps go into the options for the page, list and item
    // requests.
    const Web::EngineBrowser::KeptCookies kept = m_engine->keptCookies();
    o.TBCookie = kept.browser;
    o.CatCookie = kept.list;
    o.ItemCookie = kept.item;

    // An unfinished run of the same job: the user may take it up instead of starting over.
    qint64 resumeId = 0;
    try {
        App::RunJournal journal(App::db());
        journal.markCrashed();
        // Only a run that would get further is offered: "是" never means starting over.
        const auto run = journal.lastUnfinished(runKind(o), runAddresses(o));
        if (run && TReadShop::canContinue(*run)) {
            // Yes keeps the unfinished run's id; No, a run that cannot continue, or a journal
            // error leaves 0, which means a fresh run.
            if (App::askYesNo(Download::continueQuestion(*run) + QStringLiteral("\n选“否”将重新下载到新的店铺。")))
                resumeId = run->id;
        }
    } catch (const App::DbError &) {
        // Without the journal the run simply starts afresh; it says so in its log.
    }

    saveLastInputs();
    // The factory gives the new job the browser it receives; m_proxy keeps the proxy so that the
    // stop hook and jobEnded can shut it down.
    m_proxy = Download::startBrowserJob(m_panel, m_engine.get(), [&o, resumeId](Web::Browser *browser) {
        auto job = std::make_unique<TReadShop>(o);
        job->setResume(resumeId);
        job->setBrowser(browser);
        return job;
    });
    setIdle(false);
    // Busy until updateProgress learns a total.
    pbDown->setRange(0, 0);
    lblCounters->clear();
    tmrProgress->start();
    rtsMain->setCurrentWidget(tsDownLog);
}

void TFmMoltrano::setIdle(bool idle)
{
    // Even when idle, 开始下载 stays off while the account list is being read.
    btnDown->setEnabled(idle && !m_readingAccounts);
    btnPause->setEnabled(!idle);
    btnPause->setVisible(!idle);
    btnPause->setText(QStringLiteral("暂停"));
}

void TFmMoltrano::btnPauseClick()
{
    // A job waiting for the user in the browser comes first: the same button continues it and
    // returns to the log tab.
    if (m_proxy && m_proxy->isWaitingForUser()) {
        m_proxy->continueFromUser();
        btnPause->setText(QStringLiteral("暂停"));
        rtsMain->setCurrentWidget(tsDownLog);
        return;
    }
    if (!isRunning())
        return;
    TReadShop *job = m_panel->jobAs<TReadShop>();
    // Toggles pause on the running job, and the caption shows the opposite action.
    if (job->isPaused()) {
        job->resume();
        btnPause->setText(QStringLiteral("暂停"));
        Log(QStringLiteral("继续下载..."));
    } else {
        job->pause();
        btnPause->setText(QStringLiteral("继续"));
        Log(QStringLiteral("下载已暂停，点“继续”接着下载。"));
    }
}

void TFmMoltrano::btnStopClick()
{
    m_panel->stop();
}

void TFmMoltrano::jobEnded()
{
    tmrProgress->stop();
    updateProgress();
    // A run that went to its end is full; a stopped one shows how far it got.
    const TReadShop *job = m_panel->jobAs<TReadShop>();
    const bool stopped = job && job->isStopped();
    // A bar still busy (0..0) becomes 0..1. A finished run fills it; a stopped one keeps its
    // value, raised to 0 if it is negative.
    if (pbDown->maximum() == 0)
        pbDown->setRange(0, 1);
    if (!stopped)
        pbDown->setValue(pbDown->maximum());
    else if (pbDown->value() < 0)
        pbDown->setValue(0);
    setIdle(true);
    // Each end shuts the proxy down; the next startRun replaces it.
    if (m_proxy)
        m_proxy->shutDown();
}

bool TFmMoltrano::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

void TFmMoltrano::btnCopyLogClick() { QApplication::clipboard()->setText(m_panel->logText()); }

void TFmMoltrano::btnCloseClick() { close(); }

// Escape and every other reject go through close(), so closeEvent's checks and the log saving run
// for them as well.
void TFmMoltrano::reject() { close(); }

void TFmMoltrano::saveLogOnClose()
{
    const QString text = m_panel->logText();
    // A log of 20 characters or fewer is not kept; a longer one overwrites DLog.log as UTF-8.
    if (text.size() <= 20)
        return;
    QFile f(App::appFile(QStringLiteral("DLog.log")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

void TFmMoltrano::closeEvent(QCloseEvent *e)
{
    const bool wasRunning = isRunning();
    // When the panel refuses, the close is ignored and the dialog stays as it was.
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    // wasRunning was read before mayClose, so the timer and the buttons are reset for a run that
    // was going when the close began.
    if (wasRunning) {
        tmrProgress->stop();
        setIdle(true);
    }
    saveLogOnClose();
    e->accept();
    // The result is Accepted once any start has passed its checks since the dialog was created.
    done(m_downloaded ? QDialog::Accepted : QDialog::Rejected);
}

// Created on first use. Each list read appends its entries to the combo box, logs its lines, shows
// its status, and re-enables 开始下载 unless a run or a login request is on.
WangwangAccounts *TFmMoltrano::accounts()
{
    if (!m_accounts) {
        m_accounts = std::make_unique<WangwangAccounts>();
        connect(m_accounts.get(), &WangwangAccounts::listRead, this, [this](const Web::AccountList::List &list) {
            cbbWWName->addItems(list.entries);
            for (const QString &line : list.logLines)
                Log(line);
            lblStatus->setText(list.status);
            lblStatus->setToolTip(list.status);
            m_readingAccounts = false;
            btnDown->setEnabled(!isRunning() && !m_awaitingLogin);
        });
        connect(m_accounts.get(), &WangwangAccounts::loginUrlRead, this, &TFmMoltrano::loginUrlRead);
    }
    return m_accounts.get();
}

void TFmMoltrano::tmrWWListTimer()
{
    // Reads the accounts only while the list is still empty.
    if (cbbWWName->count() > 0 || m_readingAccounts)
        return;
    // The flag and the disabled button hold until listRead arrives; the reader's timers make that
    // answer come even for a page that never loads.
    m_readingAccounts = true;
    btnDown->setEnabled(false);
    const QString busy = QStringLiteral("正在获取已登录的旺旺账号列表，请稍候...");
    lblStatus->setText(busy);
    lblStatus->setToolTip(busy);
    Log(busy);
    accounts()->read();   // the accounts come to listRead
}

} // namespace Taobao
