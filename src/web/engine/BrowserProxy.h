#pragma once
// Web::Browser over an EngineBrowser, callable from any thread. A call from a
// job thread is posted to the user-interface thread and the job blocks until
// it is answered (or times out, or the browser is shut down); a call from the
// user-interface thread itself runs there, processing events while it waits.
// The proxy is shared (std::shared_ptr) by the dialog and its job, so it
// outlives either; once the dialog calls shutDown() (its "停止" or close),
// waiting calls return at once with empty results and later calls never
// touch the engine again. A dialog that blocks its thread on the job's end
// must call shutDown() first, or the job's next call waits for a thread that
// is not listening (up to 10 s per call; forever in waitForUser).
#include "web/Browser.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace Web {

class EngineBrowser;

class BrowserProxy final : public Browser
{
public:
    explicit BrowserProxy(EngineBrowser *engine);
    ~BrowserProxy() override;

    void navigate(const QString &url) override;
    bool waitForLoad(int timeoutMs) override;
    QString documentHtml() override;
    QString cookie() override;
    QString currentUrl() override;
    void stop() override;
    void reload() override;
    void setBusy(bool busy) override;
    bool waitForUser(const QString &message) override;
    std::optional<QString> runScript(const QString &script) override;

    // User-interface side: "继续" ends waitForUser (also when clicked just
    // before the job started waiting).
    void continueFromUser();
    // "停止" / dialog closing: wakes every waiting call with an empty result.
    void shutDown();
    bool isShutDown() const;
    bool isWaitingForUser() const;

    struct Shared;

private:
    template<typename T>
    T call(std::function<void(EngineBrowser *, std::function<void(T)>)> op, T fallback, int timeoutMs);

    std::shared_ptr<Shared> m_shared;
};

} // namespace Web
