#pragma once
// A Web::Browser for tests: pages come from a script (per address, in turn)
// or from a loader (e.g. FakeMarket::browserLoader()), and the user's part in
// a hand-over is a function. Records what the job asked of it.
//
//   Test::ScriptedBrowser browser;
//   browser.setPage("https://s.taobao.com/x", {"<html>ok</html>", "t=1"});
//   browser.setUserAction([](const QString &) { return std::optional<QString>("<html>solved</html>"); });
//   fetch.setBrowser(&browser);
#include "web/Browser.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Test {

class ScriptedBrowser final : public Web::Browser
{
public:
    struct Page {
        QString html;
        QString cookie;
        bool loads = true;   // false: the load never completes (html is what a direct read gives)
    };

    // One page for the address, or several answered in turn (the last repeats).
    void setPage(const QString &url, const Page &page) { setPages(url, {page}); }
    void setPages(const QString &url, const QList<Page> &pages);
    // For addresses without a scripted page; without a loader they load an empty page.
    void setLoader(std::function<Page(const QString &)> loader);
    // The user's answer when a page needs a person: the page's HTML after the
    // user acted ("继续"), or nullopt for "停止". Default: stop.
    void setUserAction(std::function<std::optional<QString>(const QString &message)> action);

    // Answers runScript as the page would (default: no answer).
    void setScriptHandler(std::function<std::optional<QString>(const QString &script)> handler);

    QStringList navigations() const;
    QStringList userMessages() const;
    int reloads() const;
    bool busy() const;

    void navigate(const QString &url) override;
    bool waitForLoad(int timeoutMs) override;
    QString documentHtml() override;
    QString cookie() override;
    QString currentUrl() override;
    void stop() override {}
    void reload() override;
    void setBusy(bool busy) override;
    bool waitForUser(const QString &message) override;
    std::optional<QString> runScript(const QString &script) override;

private:
    Page load(const QString &url);

    mutable QMutex m_mutex;
    QMap<QString, QList<Page>> m_pages;
    std::function<Page(const QString &)> m_loader;
    std::function<std::optional<QString>(const QString &)> m_userAction;
    std::function<std::optional<QString>(const QString &)> m_scripts;
    QStringList m_navigations;
    QStringList m_userMessages;
    QString m_url;
    Page m_current;
    int m_reloads = 0;
    bool m_busy = false;
};

} // namespace Test
