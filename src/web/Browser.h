#pragma once
// The embedded browser as jobs see it. Every call may block the calling
// thread and may be made from any thread: the real engine (web/engine) runs
// on the user-interface thread behind a thread-safe proxy; tests use
// ScriptedBrowser (tests/support). Once the owner shuts the browser down
// (dialog "停止" or closed) every call returns at once with an empty result.
#include <QString>
#include <optional>

namespace Web {

// What a failed top-frame load leaves as document: the engine's own error
// page carries this marker so the hand-over treats it like the old
// "cannot show this page" pages.
inline constexpr char kBrowserErrorMarker[] = "<!--karvelo-browser-error-->";

class Browser
{
public:
    virtual ~Browser() = default;

    // Stops the current load and starts loading the address.
    virtual void navigate(const QString &url) = 0;
    // Waits until the top frame of the last navigation completed; false on
    // time-out (or shut down).
    virtual bool waitForLoad(int timeoutMs) = 0;
    // The current document's HTML; "获取HTML失败(gs):" + reason when it
    // cannot be read; empty when shut down.
    virtual QString documentHtml() = 0;
    // The current document's cookie text ("name=value; name=value").
    virtual QString cookie() = 0;
    virtual QString currentUrl() = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;

    // Marks a hand-over in progress: loads meanwhile do not update the cookies
    // the browser keeps for the next job.
    virtual void setBusy(bool busy) = 0;

    // Shows the user the page and the message, and blocks until the user
    // clicks "继续" (true) or stops/closes (false). A "继续" given before the
    // wait starts is not lost.
    virtual bool waitForUser(const QString &message) = 0;

    // Runs a script in the current document; its value as text (a value that
    // is no text is given as its JSON), or nothing when the browser runs no
    // scripts, is shut down or gave no answer in time.
    virtual std::optional<QString> runScript(const QString &script)
    {
        (void)script;
        return std::nullopt;
    }
};

} // namespace Web
