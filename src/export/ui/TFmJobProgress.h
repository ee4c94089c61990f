#pragma once
// "正在执行...": the small progress window of the classic exporter and the
// package import. It runs the job, shows its latest line and position, and
// closing it any way but by the job's end asks the job to stop.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace App {
class Job;
class JobPanel;
}

namespace Export {

class TFmJobProgress final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmJobProgress)

public:
    TFmJobProgress(App::Job &job, const QString &text, qint64 maximum, QWidget *parent = nullptr);

    // Starts the job, shows the window modally until the job has ended.
    // Returns true when the user did not cancel.
    static bool run(App::Job &job, const QString &text, qint64 maximum, QWidget *parent);

protected:
    void reject() override; // "取消", Esc and the close box: stop, then wait for the end

private:
    App::Job &m_job;
    QLabel *m_label = nullptr;
    App::JobPanel *m_panel = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};

} // namespace Export
