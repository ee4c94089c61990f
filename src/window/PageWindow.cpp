/*
 * Provides the window behind the help and about pages. The constructor builds a web view, a
 * refresh button, a close button and a single-shot timer. `showEvent` does the first load only
 * once and arms the timer. The timer's handler reloads the page and re-arms itself, so one
 * single-shot timer gives both the short first delay and the long repeat. The static address
 * helpers choose between a configured service URL and a page in the program folder, depending on
 * the database file name.
 */
#include "window/PageWindow.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/ServiceUrls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Window {

namespace {

// 2000 ms after the first load, then 30 * 60 * 1000 = 1,800,000 ms between later reloads.
constexpr int kFirstReloadMs = 2000;
constexpr int kReloadMs = 30 * 60 * 1000;

// The whole name must match, ignoring case, so "QZDATADB.DAT" counts but a name that includes a
// folder does not.
bool isAltDatabase(const QString &databaseFileName)
{
    return databaseFileName.compare(QLatin1String("qzDatadb.dat"), Qt::CaseInsensitive) == 0;
}

// A configured value that is blank after trimming counts as absent, and the local page is used
// instead; `fromUserInput` accepts a configured value that has no scheme.
QUrl pageAddress(const char *agentKey, const char *qorvelKey, const QString &databaseFileName, const QString &localPage)
{
    const QString configured =
        App::configuredServiceUrl(QLatin1String(isAltDatabase(databaseFileName) ? qorvelKey : agentKey)).trimmed();
    if (!configured.isEmpty())
        return QUrl::fromUserInput(configured);
    // `appFile` turns the backslash path into a path under the program folder.
    return QUrl::fromLocalFile(App::appFile(localPage));
}

} // namespace

// Qt::Window keeps this a top-level window even when it has a parent.
TFmWebPage::TFmWebPage(const QString &caption, const QUrl &address, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_address(address)
{
    setObjectName(QStringLiteral("FmWebPage"));
    // Closing deletes the window, so callers must not keep the pointer after the user presses
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(App::FixCharSet(caption));
    resize(960, 680);

    m_wb = new QWebEngineView(this);
    m_wb->setObjectName(QStringLiteral("wb"));
    auto *refresh = new QPushButton(App::FixCharSet(QStringLiteral("刷新")), this);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    auto *close = new QPushButton(App::FixCharSet(QStringLiteral("关闭")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(refresh, &QPushButton::clicked, this, &TFmWebPage::reloadPage);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_wb, 1);
    layout->addLayout(buttons);

    m_tmrReload = new QTimer(this);
    m_tmrReload->setObjectName(QStringLiteral("tmrReload"));
    // Single-shot, so each timeout can choose the next interval by restarting the timer from its
    // own handler.
    m_tmrReload->setSingleShot(true);
    connect(m_tmrReload, &QTimer::timeout, this, [this] {
        reloadPage();
        m_tmrReload->start(kReloadMs);
    });
}

QUrl TFmWebPage::helpAddress(const QString &databaseFileName)
{
    return pageAddress(App::ServiceKey::HelpAgent, App::ServiceKey::HelpQorvel, databaseFileName,
                       QStringLiteral("help\\index.html"));
}

QUrl TFmWebPage::aboutAddress(const QString &databaseFileName)
{
    return pageAddress(App::ServiceKey::AboutAgent, App::ServiceKey::AboutQorvel, databaseFileName,
                       QStringLiteral("help\\about.html"));
}

void TFmWebPage::reloadPage()
{
    m_wb->load(m_address);
}

void TFmWebPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A later show, such as a restore after minimizing, neither reloads the page nor restarts the
    // timer.
    if (m_loaded)
        return;
    m_loaded = true;
    // Over the window that opened it, not in a corner of the screen.
    if (const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->frameGeometry().center() - rect().center());
    reloadPage();
    m_tmrReload->start(kFirstReloadMs);
}

} // namespace Window
