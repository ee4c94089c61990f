#include "EditRunner.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "web/TextFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Edit {

namespace {
constexpr int kLogMaxLines = 4000;

// Double clicks on the record page offer to save it.
class RecordView final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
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
    m_pages = new QTabWidget(this);
    m_log = new QPlainTextEdit(m_pages);
    m_log->setObjectName(QStringLiteral("mmoLog"));
    m_log->setReadOnly(true);
    auto *record = new RecordView(m_pages);
    record->setObjectName(QStringLiteral("mmoRecord"));
    record->setReadOnly(true);
    record->onDoubleClick = [this] { saveRecord(); };
    m_record = record;
    m_pages->addTab(m_log, QStringLiteral("Log"));
    m_pages->addTab(m_record, QStringLiteral("记录"));
    root->addWidget(m_pages, 1);
    auto *bar = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbEdit"));
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_stop->setEnabled(false);
    bar->addWidget(m_progress, 1);
    bar->addWidget(m_stop);
    root->addLayout(bar);
    connect(m_stop, &QPushButton::clicked, this, &EditRunner::stop);
}

EditRunner::~EditRunner()
{
    if (m_job) {
        disconnect(m_job, nullptr, this, nullptr);
        m_job->stop();
        m_job->releaseWhenFinished();
    }
}

bool EditRunner::start(const EditPlan &plan)
{
    if (m_job)
        return false;
    if (m_ids.isEmpty()) {
        App::showMessage(App::FixCharSet(m_emptyText));
        return false;
    }
    if (!plan.confirm.isEmpty() && !App::askYesNo(App::FixCharSet(plan.confirm)))
        return false;
    m_plan = plan;
    if (plan.recordPage)
        clearRecords();
    m_job = new EditJob(this);
    m_job->setItems(m_ids);
    m_job->setColumns(plan.columns);
    m_job->setOperation(plan.operation);
    m_job->setCheck(plan.check);
    connect(m_job, &EditJob::logLines, this, [this](const QStringList &lines) { logLines(lines, m_plan.stampFormat); });
    connect(m_job, &App::Job::logLine, this, [this](const QString &line) { log(line, m_plan.stampFormat); });
    connect(m_job, &EditJob::record, this, [this](const QString &line) { m_record->appendPlainText(line); });
    connect(m_job, &App::Job::progress, this, [this](qint64 done, qint64 total) {
        m_progress->setMaximum(int(total));
        m_progress->setValue(int(done));
    });
    connect(m_job, &App::Job::finished, this, &EditRunner::jobEnded, Qt::QueuedConnection);
    m_progress->setValue(0);
    m_stop->setEnabled(true);
    emit runningChanged(true);
    m_job->start();
    return true;
}

void EditRunner::stop()
{
    if (m_job)
        m_job->stop();
}

void EditRunner::jobEnded()
{
    EditJob *job = m_job;
    if (!job)
        return;
    job->wait();
    m_job = nullptr;
    m_stop->setEnabled(false);
    m_lastChanged = job->changed();
    const QString refusal = job->refusal();
    const QString failure = job->failure();
    const bool clean = !job->wasStopped() && job->failed() == 0;
    job->deleteLater();
    emit runningChanged(false);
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
    QDeadlineTimer deadline(msecs);
    while (m_job && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !m_job;
}

void EditRunner::log(const QString &text, const QString &stampFormat)
{
    logLines({text}, stampFormat);
}

void EditRunner::logLines(const QStringList &lines, const QString &stampFormat)
{
    if (m_log->blockCount() + lines.size() > kLogMaxLines)
        m_log->clear();
    // One stamp per batch: the lines arrive together.
    const QString stamp = stamped(stampFormat.isEmpty() ? QStringLiteral("hh:mm:ss") : stampFormat, QString());
    QString text;
    for (const QString &line : lines.size() > kLogMaxLines ? lines.mid(lines.size() - kLogMaxLines) : lines)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + stamp + line;
    m_log->appendPlainText(text);
}

void EditRunner::clearLog() { m_log->clear(); }
void EditRunner::clearRecords() { m_record->clear(); }
QString EditRunner::logText() const { return m_log->toPlainText(); }
QString EditRunner::recordText() const { return m_record->toPlainText(); }

void EditRunner::saveRecord()
{
    if (m_record->toPlainText().isEmpty())
        return;
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".txt");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存记录"), App::appFile(name),
                                                      QStringLiteral("txt文件(*.txt)"));
    if (path.isEmpty())
        return;
    if (!Web::WriteTextFile(path, m_record->toPlainText()))
        App::showError(App::FixCharSet(QStringLiteral("无法保存文件：") + path));
}

} // namespace Edit
