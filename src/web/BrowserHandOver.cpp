#include "web/BrowserHandOver.h"

#include "web/Browser.h"
#include "web/MarketPolicy.h"
#include "web/PageFetch.h"

#include <QThread>

namespace Web {

namespace {
constexpr int kLoadWaitMs = 10000;
constexpr int kGiveUpMs = 40000;
constexpr int kReloadWaitMs = 500;

bool usable(const QString &html)
{
    return !html.isEmpty() && !html.contains(QLatin1String("获取HTML失败"));
}
} // namespace

HandOverResult RunHandOver(Browser &browser, const QString &url, bool parameters,
                           const std::function<void(const QString &)> &log, const MarketPolicy &policy)
{
    HandOverResult r;
    browser.setBusy(true);
    if (log)
        log(parameters ? QStringLiteral("开始获取网页参数,请稍候...(") + url + QLatin1Char(')')
                       : QStringLiteral("开始下载链接...") + url);
    browser.stop();
    browser.navigate(url);

    // The waits count the time they asked for, so a browser that answers at
    // once (or was shut down) does not spin for 40 s of wall time.
    QString html;
    if (browser.waitForLoad(kLoadWaitMs)) {
        html = browser.documentHtml();
    } else {
        for (int elapsed = kLoadWaitMs;; elapsed += kReloadWaitMs) {
            html = browser.documentHtml();
            if (usable(html) || elapsed >= kGiveUpMs)
                break;
            browser.reload();
            if (browser.waitForLoad(kReloadWaitMs)) {
                html = browser.documentHtml();
                if (usable(html))
                    break;
            }
        }
    }
    browser.stop();
    QThread::msleep(100);

    if (!policy.hasBrowserRestriction(html)) {
        r.html = html;
        r.cookie = browser.cookie();
        browser.setBusy(false);
        return r;
    }

    // Still restricted: only the user can get past it.
    r.waitedForUser = true;
    if (log)
        log(policy.handOverLogLine());
    if (browser.waitForUser(policy.handOverMessage()))
        r.html = browser.documentHtml();
    browser.setBusy(false);
    return r;
}

} // namespace Web
