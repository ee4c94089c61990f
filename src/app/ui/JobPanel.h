#pragma once
// The part every job dialog shares: the log view with its line cap, the
// progress bar, "停止", closing while a job runs, and noticing the job's end.
// A dialog turns its controls into a job and hands it over; the panel runs it,
// shows what it says and tells the dialog through signals when it has ended.
// Nothing here holds the window up while a job runs.
#include <QStringList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace App {

class Job;

class JobPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobPanel)

public:
    using LineFormat = std::function<QString(const QString &)>;

    // What closing the window does while a job runs (after the question, if any).
    enum class CloseMode {
        Release,    // the window goes at once; the job stops and ends on its own
        AfterEnd,   // the job stops; the window goes once it has ended
        Refuse,     // the window stays; the dialog offers its own way to stop
    };

    explicit JobPanel(QWidget *parent = nullptr);
    // A job still running is stopped and ends on its own; nothing waits for it.
    ~JobPanel() override;

    // The log view ("mmoLog"). Before a line is added, a log that already holds
    // more than `cap` lines starts afresh.
    QPlainTextEdit *logView() const { return m_log; }
    void setLogCap(int lines) { m_cap = lines; }
    int logCap() const { return m_cap; }
    // Lines of the job pass through `jobFormat`, the dialog's own through `ownFormat`.
    void setJobLineFormat(LineFormat format) { m_jobFormat = std::move(format); }
    void setOwnLineFormat(LineFormat format) { m_ownFormat = std::move(format); }
    // A line of the dialog itself, through its own format.
    void log(const QString &text);
    // Lines as they are shown, one block.
    void appendLines(const QStringList &lines);
    void appendLine(const QString &line) { appendLines({line}); }
    QString logText() const;
    void clearLog();
    // Further pages beside the log: the log becomes the first tab, `logCaption`.
    QTabWidget *addPage(QWidget *page, const QString &caption, const QString &logCaption);

    // Under the log: the progress bar ("done / total"; hidden until the job
    // reports a total or the dialog shows it; the job's progress signal moves
    // it unless the dialog feeds it itself) and "停止".
    QProgressBar *progressBar() const { return m_progress; }
    void setFollowsJobProgress(bool on) { m_followProgress = on; }
    QHBoxLayout *bottomRow() const { return m_bottom; }
    // Enabled only while a job runs; the dialog may move it into its own button row.
    QPushButton *stopButton() const { return m_stop; }
    // Logged (own format) when a running job is asked to stop; empty logs nothing.
    void setStopLine(const QString &text) { m_stopLine = text; }
    // Called whenever the job is asked to stop (a browser hand-over waits no longer).
    void setOnStop(std::function<void()> hook) { m_onStop = std::move(hook); }
    // Widgets usable only while no job runs ("开始下载").
    void addIdleOnly(QWidget *w);

    void setCloseMode(CloseMode mode) { m_closeMode = mode; }
    // Asked through the prompt service before a running job is stopped by closing.
    void setCloseQuestion(const QString &question) { m_closeQuestion = question; }
    // For the dialog's closeEvent and reject: true when the window may go now.
    bool mayClose();

    // Runs `job` on its own thread; the panel owns it. The previous job, if
    // ended, is deleted. The job stays readable through job() after its end
    // until the next start.
    void start(Job *job);
    // Runs a job its caller owns and keeps until it has ended (a modal window
    // over a job of the caller's): it is never deleted or released here.
    void startBorrowed(Job &job);
    Job *job() const { return m_job; }
    template <class T>
    T *jobAs() const { return static_cast<T *>(m_job); }
    // A job was started and its end has not been handled here yet.
    bool isRunning() const { return m_running; }
    // Asks the running job to stop (the stop line, the hook); it ends after its current step.
    void stop();
    // Tests and scripted use only: lets the event loop run until the job's end
    // has been handled here, or `msecs` passed. Never call it from a slot.
    bool waitForEnd(int msecs);
    // Stops a running job and lets it end on its own (closing, destruction);
    // an ended one is deleted.
    void releaseJob();

signals:
    void started();
    // The job has ended and every line it sent is in the log; job() is still valid.
    void ended();
    void runningChanged(bool running);
    // Each line of the job as it went into the log.
    void jobLine(const QString &line);

private:
    void jobFinished();
    void run(Job *job, bool owned);
    void setRunning(bool running);

    QPlainTextEdit *m_log = nullptr;
    QTabWidget *m_pages = nullptr;
    QProgressBar *m_progress = nullptr;
    QHBoxLayout *m_bottom = nullptr;
    QPushButton *m_stop = nullptr;
    QList<QWidget *> m_idleOnly;
    LineFormat m_jobFormat;
    LineFormat m_ownFormat;
    std::function<void()> m_onStop;
    QString m_stopLine;
    QString m_closeQuestion;
    CloseMode m_closeMode = CloseMode::Release;
    Job *m_job = nullptr;
    int m_cap = 3000;
    bool m_running = false;
    bool m_owned = true;
    bool m_followProgress = true;
    bool m_closeWhenEnded = false;
};

} // namespace App
