#include "WorkerFields.h"

#include "download/CommonOptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace Download {

namespace {

int numberOr(const QLineEdit *edit, int fallback)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

WorkerFields::WorkerFields(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlWorkers"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    const auto edit = [this](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(90);
        return e;
    };
    // Several items at once; each host then keeps its own pace (see the README).
    m_workers = edit("edtWorkers", QStringLiteral("1"));
    m_hostLimit = edit("edtHostLimit", QStringLiteral("0"));
    m_hostSpacing = edit("edtHostSpacing", QStringLiteral("0"));
    l->addWidget(new QLabel(QStringLiteral("同时下载宝贝数(个)："), this));
    l->addWidget(m_workers);
    l->addWidget(new QLabel(QStringLiteral("每个网站同时请求数/间隔(毫秒)："), this));
    l->addWidget(m_hostLimit);
    l->addWidget(m_hostSpacing);
    l->addStretch(1);
}

void WorkerFields::fill(CommonOptions &o) const
{
    o.Workers = qBound(1, numberOr(m_workers, 1), 16);
    o.HostLimit = qBound(0, numberOr(m_hostLimit, 0), 16);
    o.HostSpacing = qBound(0, numberOr(m_hostSpacing, 0), 8000);
}

} // namespace Download
