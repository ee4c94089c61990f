#pragma once
// Several item fetches at once for a Taobao run (`Workers` above 1): each
// worker has its own clients and fetch rules and reads an item page and the
// pages it leads to; the job's loop takes the results in list order and does
// all the rest itself. Workers never hand a page to the browser: the loop
// does that, one at a time, with the workers held.
#include "DownloadOptions.h"
#include "ItemDownload.h"
#include "download/ItemsAhead.h"
#include "web/PageFetch.h"

#include <QMutex>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Web {
class HttpClient;
class MarketPolicy;
}

namespace Taobao {

class ItemWorkers final
{
public:
    struct Setup {
        int workers = 2;
        int spacingMs = 0;                                   // the job's own spacing per host
        const Web::MarketPolicy *policy = nullptr;
        FetchContext base;                                   // options, log and Stop of the job (no clients)
        std::function<void(Web::HttpClient &)> newClient;    // the job's client set-up (its abort flag)
        std::function<void(int)> sleep;                      // the job's waits, ended by Stop
        const std::atomic_bool *stop = nullptr;
    };
    explicit ItemWorkers(Setup setup);
    ~ItemWorkers();
    ItemWorkers(const ItemWorkers &) = delete;
    ItemWorkers &operator=(const ItemWorkers &) = delete;

    // Item addresses the loop will take, in its order, read with the job's
    // fetch state and item shape as they are now.
    void plan(const QStringList &urls, const Web::FetchState &state, const ItemShape &shape);
    std::optional<FetchedItem> take(const QString &url) { return m_ahead->take(url); }
    void drop(const QString &url) { m_ahead->drop(url); }
    // After Stop: the item if a worker read it whole, else nothing.
    std::optional<FetchedItem> takeWhole(const QString &url)
    {
        std::optional<FetchedItem> f = m_ahead->takeReady(url);
        return f && f->pages.whole ? f : std::nullopt;
    }
    void hold(bool on) { m_ahead->hold(on); }
    void end() { m_ahead->end(); }

private:
    struct Worker;
    struct Snapshot {
        Web::FetchState state;
        ItemShape shape;
    };
    FetchedItem fetch(int worker, const QString &url);

    Setup m_setup;
    std::vector<std::unique_ptr<Worker>> m_workers;
    QMutex m_lock;
    std::shared_ptr<const Snapshot> m_snapshot;   // under m_lock
    std::unique_ptr<Download::ItemsAhead<FetchedItem>> m_ahead;
};

} // namespace Taobao
