#pragma once
// The browser side of a hand-over: load the address in the embedded browser,
// wait for the document (10 s, then direct reads with reloads up to 40 s),
// check it, and when it is still a restriction page leave the job paused until
// the user clicks "继续" (or stops: empty result).
#include <QString>
#include <functional>

namespace Web {

class Browser;
class MarketPolicy;

struct HandOverResult {
    QString html;     // empty when nothing usable came back
    QString cookie;   // the browser's cookie, set when the page passed the check
    bool waitedForUser = false;
};

// `parameters`: a cookie hand-over (other log line). `policy` tells whether
// the page is still a restriction page. Runs on the caller's thread through
// the blocking Browser interface.
HandOverResult RunHandOver(Browser &browser, const QString &url, bool parameters,
                           const std::function<void(const QString &)> &log, const MarketPolicy &policy);

} // namespace Web
