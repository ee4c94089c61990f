#pragma once
// The picture fetches of one description, run on the picture pool a few
// pictures ahead of the loop that moves them; the loop takes the answers in
// its own order. At most kWindow answers are under way or waiting at any
// time, so a description of a thousand large pictures holds a handful of
// them, not all.
//
//   FetchAhead ahead([&](const QString &a) { return fetchOne(a); }, stopFlag);
//   ahead.plan(addresses);               // in the loop's order, no repeats
//   for (...) { Web::HttpResult r = ahead.take(address); ... }
//   ahead.end();                         // before what `fetch` uses goes
#include "app/PicturePool.h"
#include "web/HttpClient.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Pictures {

class FetchAhead final
{
public:
    static constexpr int kWindow = 4;
    using Fetch = std::function<Web::HttpResult(const QString &fetchAddress)>;

    // `fetch` runs on pool workers and on the caller's thread; `stop` is the
    // job's flag (queued fetches are dropped on Stop).
    FetchAhead(Fetch fetch, App::PicturePool::StopFlag stop);
    ~FetchAhead();
    FetchAhead(const FetchAhead &) = delete;
    FetchAhead &operator=(const FetchAhead &) = delete;

    // The fetches the loop will ask for, in its order. A lone one is left to
    // the loop itself.
    void plan(const QStringList &fetchAddresses);
    // The answer for an address: from the window when it lies ahead in the
    // plan, else fetched here and now.
    Web::HttpResult take(const QString &fetchAddress);
    // Drops what was not taken and waits for the fetches under way: none
    // may outlive what `fetch` uses.
    void end();

private:
    struct Window;
    void start(const QStringList &fetchAddresses);

    Fetch m_fetch;
    App::PicturePool::StopFlag m_stop;
    std::shared_ptr<Window> m_window;
};

} // namespace Pictures
