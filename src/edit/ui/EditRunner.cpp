/*
 * Hosts one batch edit run at a time inside a JobPanel. start checks the item list and the plan's
 * confirmation, then builds an EditJob from the ids and the plan. It wires the job's log lines
 * into the panel's log page and its record lines into a read-only record page, then hands the job
 * to the panel. When the panel reports the end, jobEnded reads the job's outcome, picks an error,
 * a warning or the plan's own end message, and emits finished. The plan copied by start stays in
 * m_plan, so later log lines and the end report use its stamp format and texts.
 */
#include "EditRunner.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "web/TextFile.h"

#include <QDateTime>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Edit {

namespace {
constexpr int kLogMaxLines = 4000;

// Double clicks on the record page offer to save it.
class RecordView final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Left empty it does nothing; the runner sets it to save the record.
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // The base handler runs first, so the usual word selection happens before the save dialog
        // opens.
        QPlainTextEdit::mouseDoubleClickEvent(e);
        if (onDoubleClick)
            onDoubleClick();
    }
};
} // namespace

EditRunner::EditRunner(const QList<qint64> &ids, QWidget *parent)
    : QWidget(parent), m_ids(ids), m_emptyText(QStringLiteral("没有可编辑的宝贝。"))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_panel = new App::JobPanel(this);
    m_panel->setLogCap(kLogMaxLines - 1);
    auto *record = new RecordView;
    record->setObjectName(QStringLiteral("mmoRecord"));
    record->setReadOnly(true);
    record->onDoubleClick = [this] { saveRecord(); };
    m_record = record;
    m_panel->addPage(m_record, QStringLiteral("记录"), QStringLiteral("Log"));
    m_panel->progressBar()->setObjectName(QStringLiteral("pbEdit"));
    m_panel->progressBar()->setVisible(true);
    root->addWidget(m_panel, 1);
    // Running state is forwarded unchanged, so dialogs can disable their own pages while this
    // widget stays usable.
    connect(m_panel, &App::JobPanel::runningChanged, this, &EditRunner::runningChanged);
    connect(m_panel, &App::JobPanel::ended, this, &EditRunner::jobEnded);
}

EditRunner::~EditRunner() = default;

bool EditRunner::isRunning() const
{
    return m_panel->isRunning();
}

bool EditRunner::start(const EditPlan &plan)
{
    // A second start while a job runs is refused without any message.
    if (isRunning())
        return false;
    if (m_ids.isEmpty()) {
        App::showMessage(App::FixCharSet(m_emptyText));
        return false;
    }
    // An empty confirm text skips the question. Answering no leaves everything unchanged, m_plan
    // included.
    if (!plan.confirm.isEmpty() && !App::askYesNo(App::FixCharSet(plan.confirm)))
        return false;
    // Kept because the job's log lambda and jobEnded read the plan after start returns.
    m_plan = plan;
    // Only plans that ask for it clear the old records; otherwise the new record lines follow the
    // previous run's.
    if (plan.recordPage)
        clearRecords();
    auto *job = new EditJob;
    job->setItems(m_ids);
    loadPlan(*job, plan);
    // Each batch from the job gets one stamp, in the plan's format.
    connect(job, &EditJob::logLines, this, [this](const QStringList &lines) { logLines(lines, m_plan.stampFormat); });
    connect(job, &EditJob::record, this, [this](const QString &line) { m_record->appendPlainText(line); });
    // Lines the panel writes for the job itself carry the same kind of stamp as the job's own
    // lines.
    m_panel->setJobLineFormat([this](const QString &line) { return stampedLine(line); });
    m_panel->progressBar()->setValue(0);
    m_panel->start(job);
    return true;
}

void EditRunner::stop()
{
    m_panel->stop();
}

void EditRunner::jobEnded()
{
    // Null when the panel's job is not an EditJob; then nothing is reported and finished is not
    // emitted.
    const EditJob *job = m_panel->jobAs<EditJob>();
    if (!job)
        return;
    // Stored before any reporting, so lastChanged holds the count even after a refusal or failure.
    m_lastChanged = job->changed();
    const QString refusal = job->refusal();
    const QString failure = job->failure();
    const bool clean = !job->wasStopped() && job->failed() == 0;
    // A refusal hides a failure, and either one hides the end log and end message. Example: a run
    // stopped after 3 of 10 items, with no refusal or failure, logs the plan's end line and then
    // warns that 3 items were changed.
    if (!refusal.isEmpty()) {
        App::showError(App::FixCharSet(refusal));
    } else if (!failure.isEmpty()) {
        App::showError(App::FixCharSet(QStringLiteral("发生异常:") + failure));
    } else {
        log(m_plan.endLog(m_lastChanged), m_plan.stampFormat);
        // A stopped or partly failed run is not reported as done.
        if (!clean)
            App::showMessage(App::FixCharSet(QStringLiteral("未全部完成：已修改 %1 个宝贝，其余未修改，详见日志。")
                                                 .arg(m_lastChanged)),
                             App::PromptIcon::Warning);
        else if (m_plan.endMessage)
            App::showMessage(App::FixCharSet(m_plan.endMessage(m_lastChanged)));
    }
    emit finished();
}

bool EditRunner::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

QString EditRunner::stampedLine(const QString &line) const
{
    // An empty plan format falls back to hours, minutes and seconds, as logLines does.
    const QString format = m_plan.stampFormat.isEmpty() ? QStringLiteral("hh:mm:ss") : m_plan.stampFormat;
    return stamped(format, QString()) + line;
}

void EditRunner::log(const QString &text, const QString &stampFormat)
{
    logLines({text}, stampFormat);
}

void EditRunner::logLines(const QStringList &lines, const QString &stampFormat)
{
    // One stamp per batch: the lines arrive together.
    const QString stamp = stamped(stampFormat.isEmpty() ? QStringLiteral("hh:mm:ss") : stampFormat, QString());
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString &line : lines)
        shown << stamp + line;
    m_panel->appendLines(shown);
}

void EditRunner::clearLog() { m_panel->clearLog(); }
void EditRunner::clearRecords() { m_record->clear(); }
QString EditRunner::logText() const { return m_panel->logText(); }
QString EditRunner::recordText() const { return m_record->toPlainText(); }

void EditRunner::saveRecord()
{
    // An empty record is not offered for saving.
    if (m_record->toPlainText().isEmpty())
        return;
    // The suggested name is the local time down to the second, placed by appFile.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".txt");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存记录"), App::appFile(name),
                                                      QStringLiteral("txt文件(*.txt)"));
    if (path.isEmpty())
        return;
    // A cancelled dialog gives an empty path and ends quietly above; only a failed write is
    // reported.
    if (!Web::WriteTextFile(path, m_record->toPlainText()))
        App::showError(App::FixCharSet(QStringLiteral("无法保存文件：") + path));
}

} // namespace Edit
