/*
 * Builds the browser tab: a view that shows the engine's page, an address bar with home, open,
 * stop and refresh buttons, and a log with a line cap. The pane creates the EngineBrowser as its
 * child and a shared BrowserProxy over it. Engine signals update the address box and the log, and
 * user-action and log requests are passed up to the dialog. The destructor shuts the proxy down
 * before the child engine is destroyed.
 */
#include "web/ui/BrowserPane.h"

#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Web {

namespace {
constexpr int kMaxLogLines = 200;
}

BrowserPane::BrowserPane(QWidget *parent)
    : QWidget(parent), m_engine(new EngineBrowser(this)), m_proxy(std::make_shared<BrowserProxy>(m_engine))
{
    m_wb = new QWebEngineView(this);
    m_wb->setObjectName(QStringLiteral("wb"));
    // The view shows the engine's own page instead of a new one, so the page the job drives is the
    // page the user sees.
    m_wb->setPage(m_engine->page());
    m_edtWebURL = new QLineEdit(this);
    m_edtWebURL->setObjectName(QStringLiteral("edtWebURL"));
    m_mmoWebLog = new QPlainTextEdit(this);
    m_mmoWebLog->setObjectName(QStringLiteral("mmoWebLog"));
    m_mmoWebLog->setReadOnly(true);
    m_mmoWebLog->setMaximumHeight(90);

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    // The caption and visibility come later, from setHomePage.
    m_home = button("btnOpenHome", QString());
    m_home->setVisible(false);
    QPushButton *home = m_home;
    QPushButton *open = button("btnOpen", QStringLiteral("打开"));
    QPushButton *stop = button("btnStop", QStringLiteral("停止打开"));
    QPushButton *refresh = button("btnRefresh", QStringLiteral("刷新"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(home);
    bar->addWidget(m_edtWebURL, 1);
    bar->addWidget(open);
    bar->addWidget(stop);
    bar->addWidget(refresh);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_wb, 1);
    layout->addWidget(m_mmoWebLog);

    connect(home, &QPushButton::clicked, this, [this] { openAddress(m_homeUrl); });
    connect(open, &QPushButton::clicked, this, [this] { openAddress(m_edtWebURL->text().trimmed()); });
    // Pressing Enter in the address box acts as a click on the open button.
    connect(m_edtWebURL, &QLineEdit::returnPressed, open, &QPushButton::click);
    connect(stop, &QPushButton::clicked, m_engine, &EngineBrowser::stop);
    connect(refresh, &QPushButton::clicked, m_engine, &EngineBrowser::reload);
    // After each load, whether it finished or failed, the box shows the engine's current address,
    // which can differ from what was typed.
    connect(m_engine, &EngineBrowser::loadCompleted, this, [this] { m_edtWebURL->setText(m_engine->url().toString()); });
    connect(m_engine, &EngineBrowser::statusText, this, &BrowserPane::addWebLog);
    connect(m_engine, &EngineBrowser::logLine, this, &BrowserPane::logLine);
    connect(m_engine, &EngineBrowser::userActionRequested, this, &BrowserPane::userActionRequested);
}

void BrowserPane::setHomePage(const QString &caption, const QString &url)
{
    m_home->setText(caption);
    m_homeUrl = url;
    m_home->setVisible(!url.isEmpty());
}

BrowserPane::~BrowserPane()
{
    // This runs before the QObject children, the engine among them, are deleted, so the proxy
    // stops forwarding first.
    m_proxy->shutDown();
}

void BrowserPane::openAddress(const QString &url)
{
    if (url.isEmpty())
        return;
    m_edtWebURL->setText(url);
    // fromUserInput adds a scheme to a bare address typed into the box.
    m_engine->navigate(QUrl::fromUserInput(url));
}

void BrowserPane::addWebLog(const QString &text)
{
    // Past 200 blocks the whole log is cleared rather than trimmed, and then the new line is
    // added.
    if (m_mmoWebLog->blockCount() > kMaxLogLines)
        m_mmoWebLog->clear();
    m_mmoWebLog->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QLatin1Char(' ') + text);
}

} // namespace Web
