#include "export/ui/TFmJobProgress.h"

#include "app/Job.h"

#include <QHBoxLayout>
#include <QLabel>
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
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, int(qMax<qint64>(maximum, 0)));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    setMinimumWidth(360);

    connect(m_cancel, &QPushButton::clicked, this, &TFmJobProgress::reject);
    connect(&job, &App::Job::logLine, this, [this](const QString &line) { m_label->setText(line); });
    connect(&job, &App::Job::progress, this, [this](qint64 done, qint64 total) {
        if (total > 0 && m_bar->maximum() != int(total))
            m_bar->setMaximum(int(total));
        m_bar->setValue(int(done));
    });
    connect(&job, &App::Job::finished, this, [this] {
        m_job.wait();
        accept();
    });
}

void TFmJobProgress::reject()
{
    // The window goes when the job has ended, so nothing outlives it.
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("正在取消..."));
    m_job.stop();
}

bool TFmJobProgress::run(App::Job &job, const QString &text, qint64 maximum, QWidget *parent)
{
    TFmJobProgress window(job, text, maximum, parent);
    job.start();
    window.exec();
    return !window.m_cancelled;
}

} // namespace Export
