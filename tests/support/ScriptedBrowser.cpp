/*
 * Serves a Web::Browser from test scripts. Each address maps to a queue of pages, and a loader
 * covers the other addresses. navigate and reload put the chosen page into m_current, and
 * documentHtml, cookie and waitForLoad answer from it. waitForUser records the message and lets
 * the user-action function either replace the current HTML or report a stop. Every member takes
 * m_mutex, but callbacks are copied out and run with the lock released, so a callback may call
 * back into the browser without blocking on m_mutex.
 */
#include "ScriptedBrowser.h"

namespace Test {

void ScriptedBrowser::setPages(const QString &url, const QList<Page> &pages)
{
    QMutexLocker lock(&m_mutex);
    m_pages[url] = pages;
}

void ScriptedBrowser::setLoader(std::function<Page(const QString &)> loader)
{
    QMutexLocker lock(&m_mutex);
    m_loader = std::move(loader);
}

void ScriptedBrowser::setUserAction(std::function<std::optional<QString>(const QString &)> action)
{
    QMutexLocker lock(&m_mutex);
    m_userAction = std::move(action);
}

void ScriptedBrowser::setScriptHandler(std::function<std::optional<QString>(const QString &)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_scripts = std::move(handler);
}

// Without a handler every script answers nullopt, which callers read as no answer from the page.
std::optional<QString> ScriptedBrowser::runScript(const QString &script)
{
    std::function<std::optional<QString>(const QString &)> handler;
    {
        QMutexLocker lock(&m_mutex);
        handler = m_scripts;
    }
    return handler ? handler(script) : std::nullopt;
}

QStringList ScriptedBrowser::navigations() const
{
    QMutexLocker lock(&m_mutex);
    return m_navigations;
}

QStringList ScriptedBrowser::userMessages() const
{
    QMutexLocker lock(&m_mutex);
    return m_userMessages;
}

int ScriptedBrowser::reloads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reloads;
}

bool ScriptedBrowser::busy() const
{
    QMutexLocker lock(&m_mutex);
    return m_busy;
}

// A scripted list answers in turn, and its last entry is only read, never taken. With pages {A, B,
// C}, loads give A, B, C, then C every time after. An address with an empty list or no entry goes
// to the loader; with no loader it gets Page{}, whose loads is true and html empty.
ScriptedBrowser::Page ScriptedBrowser::load(const QString &url)
{
    std::function<Page(const QString &)> loader;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_pages.find(url);
        if (it != m_pages.end() && !it->isEmpty())
            return it->size() > 1 ? it->takeFirst() : it->first();
        loader = m_loader;
    }
    return loader ? loader(url) : Page{};
}

void ScriptedBrowser::navigate(const QString &url)
{
    // load takes m_mutex itself, so it must run before the lock below. The address is recorded
    // even when the page is empty.
    const Page page = load(url);
    QMutexLocker lock(&m_mutex);
    m_navigations << url;
    m_url = url;
    m_current = page;
}

// The timeout is ignored: a page scripted with loads=false stands for a load that never ends.
bool ScriptedBrowser::waitForLoad(int)
{
    QMutexLocker lock(&m_mutex);
    return m_current.loads;
}

QString ScriptedBrowser::documentHtml()
{
    QMutexLocker lock(&m_mutex);
    return m_current.html;
}

QString ScriptedBrowser::cookie()
{
    QMutexLocker lock(&m_mutex);
    return m_current.cookie;
}

QString ScriptedBrowser::currentUrl()
{
    QMutexLocker lock(&m_mutex);
    return m_url;
}

// Reloading goes through load for the same address, so a scripted list advances on each reload.
// For example, a restricted page can be answered first and the real one after.
void ScriptedBrowser::reload()
{
    QString url;
    {
        QMutexLocker lock(&m_mutex);
        ++m_reloads;
        url = m_url;
    }
    const Page page = load(url);
    QMutexLocker lock(&m_mutex);
    m_current = page;
}

void ScriptedBrowser::setBusy(bool busy)
{
    QMutexLocker lock(&m_mutex);
    m_busy = busy;
}

// The message is recorded before the action runs, so userMessages also lists hand-overs the user
// stopped. Only the HTML is replaced; the cookie and address stay.
bool ScriptedBrowser::waitForUser(const QString &message)
{
    std::function<std::optional<QString>(const QString &)> action;
    {
        QMutexLocker lock(&m_mutex);
        m_userMessages << message;
        action = m_userAction;
    }
    const std::optional<QString> html = action ? action(message) : std::nullopt;
    if (!html)
        return false;
    QMutexLocker lock(&m_mutex);
    m_current.html = *html;
    return true;
}

} // namespace Test
