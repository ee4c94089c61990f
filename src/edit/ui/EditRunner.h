#pragma once
// The part every batch edit dialog shares: runs an EditPlan over the checked
// items off the window's thread, with the log and record pages, progress and
// a stop button. The dialogs only turn their controls into plans.
#include "edit/EditPlan.h"

#include <QWidget>

class QPlainTextEdit;

namespace App {
class JobPanel;
}

namespace Edit {

class EditRunner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditRunner)

public:
    explicit EditRunner(const QList<qint64> &ids, QWidget *parent = nullptr);
    ~EditRunner() override;

    // Shown instead of a run when there is no item to edit.
    void setEmptyText(const QString &text) { m_emptyText = text; }
    // Checks, asks the plan's question, then starts the job. False when
    // nothing was started.
    bool start(const EditPlan &plan);
    bool isRunning() const;
    bool waitForJob(int msecs);   // tests: keeps the event loop running
    void stop();

    void log(const QString &text, const QString &stampFormat);
    void logLines(const QStringList &lines, const QString &stampFormat);
    void clearLog();
    void clearRecords();
    QString logText() const;
    QString recordText() const;
    int itemCount() const { return int(m_ids.size()); }
    // Items written by the last run.
    int lastChanged() const { return m_lastChanged; }

signals:
    void runningChanged(bool running);
    void finished();

private:
    void jobEnded();
    QString stampedLine(const QString &line) const;
    void saveRecord();

    QList<qint64> m_ids;
    QString m_emptyText;
    EditPlan m_plan;
    int m_lastChanged = 0;
    App::JobPanel *m_panel = nullptr;   // the log page, progress and stop
    QPlainTextEdit *m_record = nullptr;
};

} // namespace Edit
