/*
 * Builds the site's download dialog around a JobPanel, which runs the job, shows its log and
 * decides when the window may close. Both start buttons build a job through MyTimeMarket and give
 * it to the panel, which then owns it. m_downloaded records that a job was started and sets the
 * dialog's result. Esc and the close button both go through closeEvent, so the panel's close mode
 * is always consulted.
 */
#include "FmDown51mytime.h"

#include "app/Job.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "download/ContinueRun.h"
#include "download/DownItemOptions.h"
#include "download/sites/mytime51/DownloadThread.h"
#include "download/sites/mytime51/MyTimeMarket.h"
#include "download/ui/WorkerFields.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace MyTime {

TFmDown51mytime::TFmDown51mytime(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmDown51mytime"));
    setWindowTitle(QStringLiteral("下载51mytime"));
    auto *l = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("分类地址"), this));
    m_edtCatURL = new QLineEdit(this);
    m_edtCatURL->setObjectName(QStringLiteral("edtCatURL"));
    m_edtCatURL->setPlaceholderText(kHome + QStringLiteral("category.php?id=..."));
    row->addWidget(m_edtCatURL, 1);
    l->addLayout(row);
    m_workers = new Download::WorkerFields(this);
    l->addWidget(m_workers);

    m_panel = new App::JobPanel(this);
    // More than 3000 lines: the log starts afresh.
    m_panel->setLogCap(3000);
    // Both the dialog's own lines and the job's lines get the wall-clock time in front.
    const auto stamped = [](const QString &text) {
        return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + text;
    };
    m_panel->setOwnLineFormat(stamped);
    m_panel->setJobLineFormat(stamped);
    m_panel->setStopLine(QStringLiteral("程序正在终止,请稍候..."));
    // Closing during a run stops it; the window goes once it has ended.
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);

    auto *buttons = new QHBoxLayout;
    m_btnDown = new QPushButton(QStringLiteral("下载"), this);
    m_btnDown->setObjectName(QStringLiteral("btnDown"));
    // The panel's stop button is taken out of its bottom row and placed between 下载 and 关闭.
    QPushButton *stop = m_panel->stopButton();
    m_panel->bottomRow()->removeWidget(stop);
    m_btnClose = new QPushButton(QStringLiteral("关闭"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *resume = new QPushButton(QStringLiteral("继续上次未完成的下载"), this);
    resume->setObjectName(QStringLiteral("btnResume"));
    buttons->addWidget(m_btnDown);
    buttons->addWidget(stop);
    buttons->addWidget(m_btnClose);
    buttons->addStretch(1);
    buttons->addWidget(resume);
    l->addLayout(buttons);
    l->addWidget(m_panel, 1);
    // These widgets are registered with the panel as idle-only, so their state follows whether a
    // job runs.
    m_panel->addIdleOnly(m_btnDown);
    m_panel->addIdleOnly(resume);
    m_panel->addIdleOnly(m_btnClose);
    m_panel->addIdleOnly(m_edtCatURL);
    m_panel->addIdleOnly(m_workers);

    connect(m_btnDown, &QPushButton::clicked, this, &TFmDown51mytime::btnDownClick);
    connect(resume, &QPushButton::clicked, this, &TFmDown51mytime::btnResumeClick);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);
    // When a job ends with a failure text, that text is added to the log.
    connect(m_panel, &App::JobPanel::ended, this, [this] {
        if (App::Job *job = m_panel->job(); job && !job->failure().isEmpty())
            m_panel->log(QStringLiteral("发生异常：") + job->failure());
    });
    resize(640, 420);
}

TFmDown51mytime::~TFmDown51mytime()
{
    // Called before the panel is destroyed along with the dialog's children.
    m_panel->releaseJob();
}

bool TFmDown51mytime::isRunning() const
{
    return m_panel->isRunning();
}

QString TFmDown51mytime::logText() const
{
    return m_panel->logText();
}

bool TFmDown51mytime::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

void TFmDown51mytime::btnDownClick()
{
    if (isRunning())
        return;
    const MyTimeMarket market;
    std::unique_ptr<Download::CommonOptions> options = market.newOptions();
    // The cast relies on newOptions returning DownItemOptions for this market.
    auto &o = static_cast<Download::DownItemOptions &>(*options);
    o.DownType = KindCategory;
    o.URLStr = m_edtCatURL->text().trimmed();
    m_workers->fill(o);
    // A refusal from checkOptions is shown, and nothing starts.
    if (const QString refusal = market.checkOptions(o); !refusal.isEmpty()) {
        App::showMessage(refusal);
        return;
    }
    m_downloaded = true;
    // release() hands ownership of the job to the panel.
    m_panel->start(market.crawl(o, nullptr).release());
}

void TFmDown51mytime::btnResumeClick()
{
    if (isRunning())
        return;
    std::unique_ptr<App::Job> job = Download::continueLastRun(MyTimeMarket(), DownloadThread::journalKind(), nullptr);
    // When no job comes back, the dialog stays idle and m_downloaded is unchanged.
    if (!job)
        return;
    m_downloaded = true;
    m_panel->start(job.release());
}

void TFmDown51mytime::reject()
{
    // Esc goes through close(), and so through closeEvent, instead of ending the dialog directly.
    close();
}

void TFmDown51mytime::closeEvent(QCloseEvent *e)
{
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    e->accept();
    // The result is Accepted once any run has started, so the caller can tell whether to reload.
    done(m_downloaded ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace MyTime
