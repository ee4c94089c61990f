#pragma once
// `TDownloadPropThr_2013`: downloads the property sets of the checked items'
// categories (from the property-file service, or from the open-platform tool
// after a login) into the category property tables, then rewrites the
// property columns of every item of the shop. Runs the same under
// TFmDownloadProp_2013 and `karvelo-cli props`.
#include "app/Job.h"
#include "props/CategoryLoop.h"
#include "props/PropService.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

namespace Web {
class Accounts;
class HttpClient;
class PageFetch;
struct HttpResult;
}

namespace Props {

class PropertyStore;

class TDownloadPropThr_2013 final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadPropThr_2013)

public:
    enum Route { Service = 0, OpenPlatformTool = 1 };

    explicit TDownloadPropThr_2013(QObject *parent = nullptr);
    ~TDownloadPropThr_2013() override;

    // Configuration, set before start().
    void setDownType(int route) { m_downType = route; }
    void setDownAll(bool on) { m_downAll = on; }
    void setAutoFill(bool on) { m_autoFill = on; }
    void setLoginURL(const QString &url) { m_loginUrl = url; }
    // The item list as the window shows it (list order, check marks, categories).
    void setEntries(const QList<LoopEntry> &entries) { m_entries = entries; }
    void setShopID(const QString &shopId) { m_shopId = shopId; }
    void setSettings(const ServiceSettings &settings) { m_settings = settings; }
    // Pause after every fetched category (1,000 ms; tests use 0).
    void setCategoryPause(int ms) { m_pauseMs = ms; }

    int DownType() const { return m_downType; }
    bool UseWWDown() const { return m_downType == OpenPlatformTool; }

    // Progress of the category being stored, for the dialog's 10-second timer:
    // empty until 1,000 records are stored.
    QString progressText() const;

    // Outcome, valid after the run.
    int categoriesFetched() const { return m_result.fetched; }
    int categoriesFailed() const { return m_result.failed; }
    bool wasStopped() const { return m_stopped; }
    bool failedOutright() const { return m_crashed; }

protected:
    void run() override;

private:
    class Route2013;
    struct Reply {
        bool ok = false;
        QString text;
    };
    Reply fetchFromService(Web::HttpClient &http, qint64 cid, bool once);
    Reply fetchFromTool(Web::HttpClient &http, qint64 cid);
    bool loginOnce(Web::HttpClient &http);
    bool storeSet(PropertyStore &store, qint64 cid, const QString &text);
    void pause(int ms);
    // Every category gets [DownloadProp] ReadTimeoutSec in all, retries and
    // the backup address included: a silent service cannot hold the run.
    void startCategoryClock();
    int categorySeconds() const;
    QString closingLine() const;
    // Every request of the job goes through the fetch chain (stop, host spacing).
    Web::HttpResult get(Web::HttpClient &http, const QString &url, int attempts);

    int m_downType = Service;
    bool m_downAll = false;
    bool m_autoFill = true;
    QString m_loginUrl;
    QString m_shopId;
    QList<LoopEntry> m_entries;
    ServiceSettings m_settings;
    int m_pauseMs = 1000;

    std::shared_ptr<const Web::Accounts> m_accounts;   // the process's, held for the run
    std::unique_ptr<Web::PageFetch> m_fetch;
    QDeadlineTimer m_categoryDeadline{QDeadlineTimer::Forever};
    QString m_token;          // the property tool's session token, for this run
    bool m_loggedIn = false;  // the login was tried in this run
    std::atomic_int m_exCount{0};
    std::atomic_int m_exKind{0};   // 0 names, 1 values
    LoopResult m_result;
    bool m_stopped = false;
    bool m_crashed = false;
};

} // namespace Props
