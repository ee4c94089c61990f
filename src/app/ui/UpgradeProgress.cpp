/*
 * Shows a busy dialog during the schema upgrade: callback hands Schema a lambda bound to this
 * object, so the object must outlive the upgrade; each report updates the label and processes
 * events other than user input so the dialog repaints.
 */
#include "app/ui/UpgradeProgress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProgressDialog>

namespace App {

UpgradeProgress::UpgradeProgress(QWidget *parent) : m_parent(parent) {}

UpgradeProgress::~UpgradeProgress() = default;

Schema::Progress UpgradeProgress::callback()
{
    return [this](const QString &what, int seconds) { report(what, seconds); };
}

QString UpgradeProgress::text() const
{
    return m_dialog ? m_dialog->labelText() : QString();
}

void UpgradeProgress::report(const QString &what, int seconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The clock starts at the first report and is not reset when the step text changes, so the
    // dialog appears at the first report made 500 ms or more after the upgrade's first report.
    if (m_firstCall < 0 || what != m_what) {
        m_firstCall = m_firstCall < 0 ? now : m_firstCall;
        m_what = what;
    }
    // Quick steps show nothing.
    if (!m_dialog && now - m_firstCall < 500)
        return;
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setObjectName(QStringLiteral("UpgradeProgress"));
        m_dialog->setWindowTitle(QStringLiteral("数据库升级"));
        m_dialog->setCancelButton(nullptr);
        m_dialog->setRange(0, 0);   // no end known: a busy bar
        m_dialog->setMinimumDuration(0);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->show();
    }
    m_dialog->setLabelText(what + QStringLiteral("\n已用时 %1 秒").arg(seconds));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace App
