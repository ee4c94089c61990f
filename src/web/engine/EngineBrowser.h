#pragma once
// The embedded browser on Qt WebEngine. Lives on the user-interface thread;
// jobs reach it only through BrowserProxy. Works without a window (offscreen)
// and inside the browser pane, which shows page(). Each one installs the
// program's proxy setting when it is made (see EngineNet.h).
#include "web/engine/EngineNet.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;

namespace Web {

class MarketPolicy;

class EngineBrowser final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineBrowser)

public:
    // Cookies kept from pages the user browsed (no hand-over waiting); a job
    // copies them into its TBCookie, CatCookie and ItemCookie when it starts.
    struct KeptCookies {
        QString browser;  // any page
        QString item;     // last item page of the marketplace
        QString list;     // last other page of the marketplace
    };

    explicit EngineBrowser(QObject *parent = nullptr);
    ~EngineBrowser() override;

    QWebEnginePage *page() const { return m_page; }

    void navigate(const QUrl &url);
    void stop();
    void reload();
    QUrl url() const;
    // True once the top frame of the last navigation completed (either way).
    bool isLoaded() const { return m_loaded; }
    bool lastLoadFailed() const { return m_failed; }

    // The document's HTML (a failed load carries kBrowserErrorMarker first).
    void readHtml(std::function<void(const QString &)> done);
    // Runs a script in the page's main world; its value as text (JSON for
    // what is no text), nothing when there is no value.
    void runScript(const QString &script, std::function<void(std::optional<QString>)> done);
    // document.cookie joined with the stored cookies of the page's host.
    void readCookie(std::function<void(const QString &)> done);

    void setBusy(bool busy) { m_busy = busy; }
    bool busy() const { return m_busy; }
    KeptCookies keptCookies() const { return m_kept; }
    // Which hosts are the marketplace's (not owned; null: only `browser` is kept).
    void setMarketPolicy(const MarketPolicy *policy) { m_policy = policy; }
    // "调试": log every completed document and navigation.
    void setDebug(bool on) { m_debug = on; }

    // Navigations of the top frame whose address contains `needle` are
    // cancelled and reported by navigationTrapped (the one-time login
    // address of the quick-login page). Empty: off.
    void setNavigationTrap(const QString &needle) { m_trap = needle; }

    // Asks the dialog to let the user act on the shown page.
    void requestUserAction(const QString &message) { emit userActionRequested(message); }

signals:
    void loadCompleted(bool ok);
    void urlChanged(const QUrl &url);
    // Status texts for the browser log ("mmoWebLog").
    void statusText(const QString &text);
    // Lines for the dialog's log (debug output, browser errors).
    void logLine(const QString &text);
    void userActionRequested(const QString &message);
    void navigationTrapped(const QUrl &url);

private:
    class Page;
    void onLoadFinished(bool ok, const QString &error);
    // A proxy setting the engine cannot follow ends every load at once, failed.
    bool refusedForProxy();
    QString storedCookiesFor(const QUrl &url) const;

    EngineProxy m_net;
    QWebEnginePage *m_page = nullptr;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_awaitStart = false;
    bool m_busy = false;
    bool m_debug = false;
    bool m_proxyAuthAnswered = false;   // in this load
    KeptCookies m_kept;
    const MarketPolicy *m_policy = nullptr;
    QString m_trap;
    QList<QPair<QString, QPair<QString, QString>>> m_store; // domain, name, value
};

// The seller's words for a failed load: what the engine reports
// ("net::ERR_NAME_NOT_RESOLVED", ...) as one Chinese line with the address.
QString browserLoadFailureLine(const QString &engineError, const QString &url);

} // namespace Web
