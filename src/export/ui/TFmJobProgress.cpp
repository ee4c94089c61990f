/*
 * Runs one borrowed job in a small modal window. The constructor takes a JobPanel's bar and stop
 * button and moves the button into its own row. run starts the job and waits in exec; Cancel, Esc
 * and the close box all reach reject, which only asks the job to stop. The window closes solely
 * when the panel's ended signal accepts it.
 */
#include "export/ui/TFmJobProgress.h"

#include "app/Job.h"
#include "app/ui/JobPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Export {

TFmJobProgress::TFmJobProgress(App::Job &job, const QString &text, qint64 maximum, QWidget *parent)
    : QDialog(parent), m_job(job)
{
    setWindowTitle(QStringLiteral("正在执行..."));
    setModal(true);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("lblText"));
    // Only the latest line shows, above the bar.
    m_panel = new App::JobPanel(this);
    m_panel->logView()->setVisible(false);
    m_panel->setLogCap(0);
    m_bar = m_panel->progressBar();
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setVisible(true);
    // A negative maximum becomes 0.
    m_bar->setRange(0, int(qMax<qint64>(maximum, 0)));
    m_cancel = m_panel->stopButton();
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setText(QStringLiteral("取消"));
    m_panel->bottomRow()->removeWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_panel);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    setMinimumWidth(360);

    // The panel's own stop handling is cut off so every click goes through reject, which records
    // the cancellation.
    disconnect(m_cancel, nullptr, m_panel, nullptr);
    connect(m_cancel, &QPushButton::clicked, this, &TFmJobProgress::reject);
    connect(m_panel, &App::JobPanel::jobLine, m_label, &QLabel::setText);
    connect(m_panel, &App::JobPanel::ended, this, &QDialog::accept);
}

void TFmJobProgress::reject()
{
    // The window goes when the job has ended, so nothing outlives it.
    if (!m_panel->isRunning())
        return;
    m_cancelled = true;
    m_panel->stop();
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("正在取消..."));
}

bool TFmJobProgress::run(App::Job &job, const QString &text, qint64 maximum, QWidget *parent)
{
    TFmJobProgress window(job, text, maximum, parent);
    window.m_panel->startBorrowed(job);
    window.exec();
    // True also when the job finished on its own before any cancel.
    return !window.m_cancelled;
}

} // namespace Export
