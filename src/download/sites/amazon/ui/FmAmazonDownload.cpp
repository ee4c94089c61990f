/*
 * A dialog for one Amazon site that gathers a run's settings, starts the download job, and shows
 * its log. The download tab holds the kind buttons built from jobKinds(), the address box, the
 * options and a JobPanel that runs and logs the job. The web tab holds an engine browser view that
 * the job can read pages through, for instance after the seller has logged in there.
 * collectOptions turns the widgets into the DownItemOptions fields that DownloadThread reads.
 * Starting a job keeps the returned proxy; stopping, ending or destroying the dialog shuts that
 * proxy down.
 */
#include "FmAmazonDownload.h"

#include "app/FixCharSet.h"
#include "app/Job.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "download/DownItemOptions.h"
#include "download/sites/amazon/AmazonMarket.h"
#include "download/ContinueRun.h"
#include "download/sites/amazon/DownloadThread.h"
#include "download/ui/BrowserJob.h"
#include "download/ui/WorkerFields.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Amazon {

namespace {

// The panel's cap is set one below this, so 3999 lines.
constexpr int kMaxLogLines = 4000;

QString sampleAddress(Site site)
{
    // Put in the address box as a starting example for the site.
    return siteRoot(site) + (site == Site::Jp ? QStringLiteral("/s?k=clock") : QStringLiteral("/s?k=wall+clock"));
}

QString onOff(const QCheckBox *box)
{
    // Check boxes travel in Fields as the strings "1" and "0".
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TFmCustomDownload_amazon2014::TFmCustomDownload_amazon2014(Site site, QWidget *parent) : QDialog(parent), m_site(site)
{
    setObjectName(QStringLiteral("FmCustomDownload_amazon2014"));
    setWindowTitle(QStringLiteral("下载 ") + (site == Site::Jp ? kJpHost : kUsHost));
    auto *l = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcMain"));
    m_pages->addTab(buildDownloadPage(), QStringLiteral("下载"));
    m_pages->addTab(buildWebPage(), QStringLiteral("网页"));
    l->addWidget(m_pages);
    resize(720, 560);
}

TFmCustomDownload_amazon2014::~TFmCustomDownload_amazon2014()
{
    // Here, while the proxy the stop hook shuts down is still there.
    m_panel->releaseJob();
    // There is no proxy when no job has started.
    if (m_proxy)
        m_proxy->shutDown();
}

QWidget *TFmCustomDownload_amazon2014::buildDownloadPage()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("tsDown"));
    auto *l = new QVBoxLayout(w);

    auto *kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(QStringLiteral("下载类型"), w));
    m_rgURLType = new QButtonGroup(w);
    m_rgURLType->setObjectName(QStringLiteral("rgURLType"));
    for (const Download::DownItemKind &kind : jobKinds()) {
        auto *rb = new QRadioButton(kind.caption, w);
        // Each kind's downType becomes its button id, so checkedId() in collectOptions gives
        // DownType directly. KindList must be one of the ids, or button() below returns null.
        m_rgURLType->addButton(rb, kind.downType);
        kinds->addWidget(rb);
    }
    m_rgURLType->button(KindList)->setChecked(true);
    kinds->addStretch(1);
    l->addLayout(kinds);

    m_mmoURList = new QPlainTextEdit(sampleAddress(m_site), w);
    m_mmoURList->setObjectName(QStringLiteral("mmoURList"));
    m_mmoURList->setMaximumHeight(110);
    l->addWidget(m_mmoURList);

    // The object names given here equal the Fields keys that collectOptions writes.
    auto check = [w](const char *name, const QString &caption, bool on) {
        auto *c = new QCheckBox(caption, w);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        return c;
    };
    auto *options = new QHBoxLayout;
    m_chkOnlyKindle = check("chkOnlyKindle", QStringLiteral("只下载 Kindle 版本 "), false);
    m_chkDownDesc = check("chkDownDesc", QStringLiteral("下载宝贝描述"), true);
    m_chkLogin = check("chkLogin", QStringLiteral("使用登录方式下载"), false);
    m_chkNotrepeat = check("chkNotrepeat", QStringLiteral("过滤重复"), false);
    m_chkLogin->setToolTip(QStringLiteral("先在“网页”页点“打开AMAZON”并登录，列表页将在该网页中读取。"));
    m_chkNotrepeat->setToolTip(QStringLiteral("跳过以前已下载过的商品（任何店铺中）。"));
    for (QWidget *c : std::initializer_list<QWidget *>{m_chkOnlyKindle, m_chkDownDesc, m_chkLogin, m_chkNotrepeat})
        options->addWidget(c);
    // The Japanese site's pause before each product (it answers haste with a robot check).
    auto *waitLabel = new QLabel(QStringLiteral("每个商品前等待(毫秒):"), w);
    waitLabel->setObjectName(QStringLiteral("lblItemWait"));
    // Starts at kJpItemWaitMs (5000 ms).
    m_edtItemWait = new QLineEdit(QString::number(kJpItemWaitMs), w);
    m_edtItemWait->setObjectName(QStringLiteral("edtItemWait"));
    m_edtItemWait->setMaximumWidth(80);
    options->addWidget(waitLabel);
    options->addWidget(m_edtItemWait);
    options->addStretch(1);
    l->addLayout(options);
    m_workers = new Download::WorkerFields(w);
    l->addWidget(m_workers);
    // The Kindle filter, reading lists where the seller logged in and several
    // products at once are the US site's; the Japanese site waits before each.
    const bool us = m_site == Site::Us;
    // Hidden widgets do not reach the run: collectOptions writes only the fields of this dialog's
    // site.
    m_chkOnlyKindle->setVisible(us);
    m_chkLogin->setVisible(us);
    m_workers->setVisible(us);
    waitLabel->setVisible(!us);
    m_edtItemWait->setVisible(!us);

    m_panel = new App::JobPanel(w);
    m_panel->setLogCap(kMaxLogLines - 1);
    // Lines are stamped like "03-07 14:05:09  text". Job lines pass through FixCharSet before
    // stamping; the dialog's own lines do not.
    const auto stamped = [](const QString &text) {
        return QDateTime::currentDateTime().toString(QStringLiteral("MM-dd hh:mm:ss")) + QStringLiteral("  ") + text;
    };
    m_panel->setOwnLineFormat(stamped);
    m_panel->setJobLineFormat([stamped](const QString &line) { return stamped(App::FixCharSet(line)); });
    m_panel->setStopLine(QStringLiteral("程序正在终止,请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::Release);
    // A browser read under way waits no longer.
    m_panel->setOnStop([this] {
        if (m_proxy)
            m_proxy->shutDown();
    });

    auto *buttons = new QHBoxLayout;
    m_btnDownload = new QPushButton(QStringLiteral("下载"), w);
    m_btnDownload->setObjectName(QStringLiteral("btnDownload"));
    QPushButton *stop = m_panel->stopButton();
    // The panel's stop button moves from the panel's bottom row into the dialog's row, next to
    // Download and Close.
    m_panel->bottomRow()->removeWidget(stop);
    auto *close = new QPushButton(QStringLiteral("关闭"), w);
    close->setObjectName(QStringLiteral("btnClose"));
    auto *resume = new QPushButton(QStringLiteral("继续上次未完成的下载"), w);
    resume->setObjectName(QStringLiteral("btnResume"));
    buttons->addWidget(m_btnDownload);
    buttons->addWidget(stop);
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(resume);
    l->addLayout(buttons);
    l->addWidget(m_panel, 1);
    // Download and resume can be used only while no job runs.
    m_panel->addIdleOnly(m_btnDownload);
    m_panel->addIdleOnly(resume);
    connect(resume, &QPushButton::clicked, this, &TFmCustomDownload_amazon2014::btnResumeClick);

    connect(m_btnDownload, &QPushButton::clicked, this, &TFmCustomDownload_amazon2014::btnDownloadClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // When a job ends, its proxy is shut down as well as on stop.
    connect(m_panel, &App::JobPanel::ended, this, [this] {
        if (m_proxy)
            m_proxy->shutDown();
    });
    return w;
}

QWidget *TFmCustomDownload_amazon2014::buildWebPage()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("tsWeb"));
    auto *l = new QVBoxLayout(w);
    auto *row = new QHBoxLayout;
    m_edtwburl = new QLineEdit(siteHome(m_site), w);
    m_edtwburl->setObjectName(QStringLiteral("edtwburl"));
    auto *open = new QPushButton(QStringLiteral("打开"), w);
    open->setObjectName(QStringLiteral("btnOpen"));
    auto *login = new QPushButton(QStringLiteral("打开AMAZON"), w);
    login->setObjectName(QStringLiteral("btnOpenLogin"));
    row->addWidget(m_edtwburl, 1);
    row->addWidget(open);
    row->addWidget(login);
    l->addLayout(row);
    if (m_site == Site::Us) {
        auto *hint = new QLabel(QStringLiteral("点“打开AMAZON”在下面登录，再勾选“下载”页的“使用登录方式下载”，"
                                               "列表页就在这里读取。"),
                                w);
        hint->setObjectName(QStringLiteral("lblLoginHint"));
        l->addWidget(hint);
    }

    // Pop-ups of the page open in this same view (the engine's page takes them).
    m_engine = std::make_unique<Web::EngineBrowser>();
    m_wb = new QWebEngineView(w);
    m_wb->setObjectName(QStringLiteral("wb"));
    m_wb->setPage(m_engine->page());
    l->addWidget(m_wb, 1);
    m_status = new QStatusBar(w);
    m_status->setObjectName(QStringLiteral("sbWeb"));
    m_status->setSizeGripEnabled(false);
    l->addWidget(m_status);

    // The raw pointer is safe to capture because m_engine lives as long as the dialog.
    Web::EngineBrowser *engine = m_engine.get();
    connect(open, &QPushButton::clicked, this, [this, engine] {
        // fromUserInput also accepts an address typed without a scheme.
        engine->navigate(QUrl::fromUserInput(m_edtwburl->text().trimmed()));
    });
    // The US site's home page, where the seller logs in.
    connect(login, &QPushButton::clicked, this, [engine] { engine->navigate(QUrl(siteHome(Site::Us))); });
    // The address box follows every navigation, including ones that start in the page.
    connect(engine, &Web::EngineBrowser::urlChanged, this, [this](const QUrl &u) { m_edtwburl->setText(u.toString()); });
    connect(engine, &Web::EngineBrowser::statusText, m_status, [this](const QString &t) { m_status->showMessage(t); });
    connect(engine, &Web::EngineBrowser::logLine, this, &TFmCustomDownload_amazon2014::Log);
    return w;
}

void TFmCustomDownload_amazon2014::Log(const QString &text)
{
    m_panel->log(text);
}

QString TFmCustomDownload_amazon2014::logText() const
{
    return m_panel->logText();
}

bool TFmCustomDownload_amazon2014::isRunning() const
{
    return m_panel->isRunning();
}

bool TFmCustomDownload_amazon2014::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

Download::DownItemOptions TFmCustomDownload_amazon2014::collectOptions() const
{
    // Starts from the market's default options, then overwrites the kind, the addresses and the
    // site's own fields.
    Download::DownItemOptions o = static_cast<const Download::DownItemOptions &>(*AmazonMarket().newOptions());
    o.DownType = m_rgURLType->checkedId();
    o.URLStr = m_mmoURList->toPlainText().trimmed();
    o.Fields.insert(kFieldSite, m_site == Site::Jp ? QStringLiteral("jp") : QStringLiteral("us"));
    o.Fields.insert(kFieldDownDesc, onOff(m_chkDownDesc));
    o.Fields.insert(kFieldNotRepeat, onOff(m_chkNotrepeat));
    if (m_site == Site::Us) {
        o.Fields.insert(kFieldOnlyKindle, onOff(m_chkOnlyKindle));
        o.Fields.insert(kFieldLogin, onOff(m_chkLogin));
        m_workers->fill(o);
    } else {
        bool ok = false;
        // Text that is not a number, or a negative one, falls back to 5000: "abc" or "-1" gives
        // 5000, "0" gives 0 (no wait).
        const int wait = m_edtItemWait->text().trimmed().toInt(&ok);
        o.Fields.insert(kFieldItemWait, QString::number(ok && wait >= 0 ? wait : kJpItemWaitMs));
    }
    return o;
}

void TFmCustomDownload_amazon2014::btnDownloadClick()
{
    // Clicks made while a job runs are ignored.
    if (isRunning())
        return;
    Download::DownItemOptions o = collectOptions();
    // An address is one that the job can read (http or https).
    if (o.URLStr.isEmpty() || !o.URLStr.contains(QLatin1String("http"))) {
        App::showMessage(QStringLiteral("请正确输入要下载商品的分类地址。"));
        return;
    }
    const AmazonMarket market;
    // A refusal text from the market is shown instead of starting the job.
    if (const QString refusal = market.checkOptions(o); !refusal.isEmpty()) {
        App::showMessage(refusal);
        return;
    }
    // New runs from the dialog may use the interactive browser; resumed runs do not set this.
    o.InteractiveBrowser = true;
    startJob([&](Web::Browser *browser) { return market.crawl(o, browser); });
}

void TFmCustomDownload_amazon2014::btnResumeClick()
{
    if (isRunning())
        return;
    startJob([this](Web::Browser *browser) {
        // Continues the last unfinished run whose journal kind starts with this site's prefix.
        return Download::continueLastRun(AmazonMarket(), DownloadThread::runKindPrefix(m_site), browser);
    });
}

void TFmCustomDownload_amazon2014::startJob(const Download::MakeBrowserJob &make)
{
    std::shared_ptr<Web::BrowserProxy> proxy = Download::startBrowserJob(m_panel, m_engine.get(), make);
    // A null proxy means no job started, and then nothing else changes.
    if (!proxy)
        return;
    m_proxy = std::move(proxy);
    // Once any job has started, closing the dialog reports Accepted.
    m_downloaded = true;
    setResult(QDialog::Accepted);
    Log(QStringLiteral("线程已开始执行..."));
}

void TFmCustomDownload_amazon2014::reject()
{
    // Escape is routed through close(), so closeEvent's check on the running job also applies
    // here.
    close();
}

void TFmCustomDownload_amazon2014::closeEvent(QCloseEvent *e)
{
    // While the panel does not allow closing, the close is ignored and the dialog stays open.
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    e->accept();
    done(m_downloaded ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace Amazon
