#pragma once
// `karvelo-cli props`: the property download of one shop's items, headless,
// with the dialog's options as flags and its log lines on the console. Lives
// here so tests run it without the command-line program.
#include <QSet>
#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

namespace Props {

class TDownloadPropThr_2013;

struct PropsRequest {
    QString shopKey;                      // ShopID or the shop's row id
    int route = 0;                        // 0 property-file service, 1 open-platform tool after login
    bool force = false;                   // "强制下载"
    bool autoFill = true;                 // "自动填充淘宝新增的必填属性"
    bool loginFile = false;               // route 1: the login address kept in login.txt
    std::optional<QSet<qint64>> ids;      // the checked items; all when not given
    int pauseMs = 1000;                   // after every fetched category
};

// "hh:mm:ss text", as the dialog's log shows a line of the job.
QString propsLogLine(const QString &text);

// The database and program folder must be set up already. `runJob` runs the
// configured job to its end (with Ctrl-C handling, or simply runHere()).
// Returns the exit status: 0 no category failed, 1 some failed or the run was
// stopped, 3 nothing could be done (no such shop, no items).
int runPropsCommand(const PropsRequest &request, QTextStream &out, QTextStream &err,
                    const std::function<void(TDownloadPropThr_2013 &)> &runJob);

} // namespace Props
