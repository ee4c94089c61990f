/*
 * Builds one Worker per configured worker, and at least one. Each Worker has two HTTP clients, its
 * own PageFetch, and a FetchContext copied from the job's base with those clients plugged in and
 * no browser. ItemsAhead calls fetch with a worker index and an item address. plan swaps in a
 * shared snapshot of fetch state and item shape under m_lock, so a fetch already running keeps the
 * snapshot it copied. fetch turns any std::exception into a Network failure rather than letting it
 * leave the worker.
 */
#include "ItemWorkers.h"

#include "Profiles.h"
#include "web/HttpClient.h"

#include <exception>

namespace Taobao {

struct ItemWorkers::Worker {
    std::unique_ptr<Web::HttpClient> http = std::make_unique<Web::HttpClient>();
    std::unique_ptr<Web::HttpClient> itemHttp = std::make_unique<Web::HttpClient>();
    std::unique_ptr<Web::PageFetch> fetch;
    FetchContext ctx;
};

ItemWorkers::ItemWorkers(Setup setup) : m_setup(std::move(setup))
{
    // qMax keeps one worker when Setup asks for zero or fewer.
    const int n = qMax(1, m_setup.workers);
    for (int i = 0; i < n; ++i) {
        auto w = std::make_unique<Worker>();
        w->fetch = std::make_unique<Web::PageFetch>(*m_setup.policy);
        w->fetch->setLog(m_setup.base.log);
        w->fetch->setStopRequested(m_setup.base.stopRequested);
        if (m_setup.sleep)
            w->fetch->setSleep(m_setup.sleep);
        w->fetch->setHostInterval(m_setup.spacingMs);
        m_setup.newClient(*w->http);
        m_setup.newClient(*w->itemHttp);
        // The base is copied first and its client pointers overwritten after, so each context
        // points only at its own worker's clients and fetch, never at a browser.
        w->ctx = m_setup.base;
        w->ctx.http = w->http.get();
        w->ctx.itemHttp = w->itemHttp.get();
        w->ctx.fetch = w->fetch.get();
        w->ctx.browser = nullptr;
        m_workers.push_back(std::move(w));
    }
    // A window of twice the workers: each has its next item ready while the loop stores.
    m_ahead = std::make_unique<Download::ItemsAhead<FetchedItem>>(
        n, 2 * n, [this](int worker, const QString &url) { return fetch(worker, url); }, m_setup.stop);
}

ItemWorkers::~ItemWorkers()
{
    // This runs in the body, before any member is destroyed, while the workers and snapshot that
    // the fetch callback reads still exist.
    m_ahead->end();
}

void ItemWorkers::plan(const QStringList &urls, const Web::FetchState &state, const ItemShape &shape)
{
    {
        const QMutexLocker guard(&m_lock);
        m_snapshot = std::make_shared<const Snapshot>(Snapshot{state, shape});
    }
    m_ahead->plan(urls);
}

FetchedItem ItemWorkers::fetch(int worker, const QString &url)
{
    Worker &w = *m_workers[size_t(worker)];
    std::shared_ptr<const Snapshot> snap;
    {
        const QMutexLocker guard(&m_lock);
        snap = m_snapshot;
    }
    // Each item starts from the planned state, not from what this worker's previous item left in
    // it.
    w.fetch->state() = snap->state;
    // Both clients take a profile built from the cookie line of the state just set.
    w.http->setProfile(Profiles::threadClient(w.fetch->itemCookieLine()));
    w.itemHttp->setProfile(Profiles::threadClient(w.fetch->itemCookieLine()));
    try {
        FetchedItem f = FetchItem(w.ctx, url, snap->shape);
        // whole needs a read page, no page failure and no Stop; takeWhole hands out only such
        // items after Stop.
        f.pages.whole = f.read && !f.pages.failed.failed() && !(m_setup.stop && m_setup.stop->load());
        return f;
    } catch (const std::exception &e) {
        FetchedItem f;
        f.failed = {Web::ErrorKind::Network, QString::fromUtf8(e.what())};
        return f;
    }
}

} // namespace Taobao
