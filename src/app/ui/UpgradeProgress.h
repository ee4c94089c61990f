#pragma once
// The progress window of a long database step at start-up (a migration over a
// million rows, the page rebuild): it appears once a step has taken half a
// second, says what is being done and for how long, and keeps the program
// answering meanwhile. It offers no Cancel: the step is one transaction.
#include "app/Schema.h"

#include <QPointer>
#include <memory>

class QProgressDialog;
class QWidget;

namespace App {

class UpgradeProgress {
public:
    explicit UpgradeProgress(QWidget *parent = nullptr);
    ~UpgradeProgress();
    UpgradeProgress(const UpgradeProgress &) = delete;
    UpgradeProgress &operator=(const UpgradeProgress &) = delete;

    // The callback for Schema::UpgradeSchema() and Schema::enlargePages().
    Schema::Progress callback();
    // The window's text now ("" before it appeared).
    QString text() const;

private:
    void report(const QString &what, int seconds);

    QWidget *m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    QString m_what;
    qint64 m_firstCall = -1;
};

} // namespace App
