/*
 * Carries the shared part of the marketplaces run on TDownItemThr. Command-line flags are checked
 * against the marketplace's own list and the shared ones, applied into DownItemOptions through
 * EngineFlagState, and must name exactly one job kind. checkOptions then fills the data and log
 * folders. crawl and resumeCrawl build the subclass's thread and hand it the browser. Pictures are
 * counted and awaited on the app-wide PicturePool, not per job.
 */
#include "EngineMarket.h"

#include "AddressFlag.h"
#include "DownItemThr.h"
#include "app/AppPath.h"
#include "app/PicturePool.h"

#include <algorithm>

namespace Download {

QString addKindAddresses(EngineFlagState &s, int kind, const QString &value)
{
    // kinds counts changes of kind, not distinct kinds: kind 1, then 2, then 1 gives 3 and is
    // refused, while two flags of kind 1 give 1. DownType keeps the last kind given.
    if (s.lastKind != kind) {
        ++s.kinds;
        s.lastKind = kind;
    }
    s.o.DownType = kind;
    return addAddressFlag(value, &s.o.URLStr);
}

std::unique_ptr<CommonOptions> EngineMarket::newOptions() const
{
    auto o = std::make_unique<DownItemOptions>();
    setDefaults(*o);
    return o;
}

void EngineMarket::declareFlags(QCommandLineParser &parser) const
{
    Download::declareFlags(parser, flags());
}

QString EngineMarket::readFlags(const QCommandLineParser &parser, CommonOptions &options, QTextStream &) const
{
    // The shared flags these jobs have an option for; any other (another
    // marketplace's, or one the dialog lacks) is refused, not ignored.
    static const QStringList shared{"market", "no-browser", "speed", "only-title-url", "one-pic", "max-width",
                                    "no-pic",  "program-dir", "h",    "help"};
    static const QStringList workers{"workers", "host-limit", "host-spacing"};
    const QList<EngineFlag> &own = flags();
    for (const QString &name : parser.optionNames()) {
        const bool mine = std::any_of(own.cbegin(), own.cend(), [&name](const EngineFlag &f) { return f.name == name; });
        // The workers flags are accepted only when the subclass's thread takes them.
        if (!mine && !shared.contains(name) && !(takesWorkers() && workers.contains(name)))
            return QStringLiteral("--") + name + QStringLiteral(" is no option of the ") + flagsName();
    }
    // The cast holds for options made by newOptions, which are DownItemOptions.
    EngineFlagState s{static_cast<DownItemOptions &>(options)};
    if (QString problem = applyFlags(parser, own, s); !problem.isEmpty())
        return problem;
    // No address flag at all (0 kinds) is refused too.
    if (s.kinds != 1)
        return oneKindProblem();
    return checkFlags(parser, s.o);
}

QString EngineMarket::checkOptions(CommonOptions &options) const
{
    DownItemOptions &o = static_cast<DownItemOptions &>(options);
    if (addressLines(o.URLStr).isEmpty())
        return QStringLiteral("您还未填入要下载的分类或宝贝地址.");
    // Empty folders default to "data" and "Log" under the program folder.
    if (o.DataPath.isEmpty())
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    if (o.LogPath.isEmpty())
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    // Every checked start runs without the interactive browser.
    o.InteractiveBrowser = false;
    return {};
}

std::unique_ptr<App::Job> EngineMarket::crawl(const CommonOptions &options, Web::Browser *browser) const
{
    std::unique_ptr<TDownItemThr> job = thread(static_cast<const DownItemOptions &>(options));
    job->setBrowser(browser);
    return job;
}

std::unique_ptr<App::Job> EngineMarket::resumeCrawl(qint64 runId, Web::Browser *browser) const
{
    // Cookies and folders are this program folder's; the run brings the rest.
    const std::unique_ptr<CommonOptions> options = newOptions();
    DownItemOptions &o = static_cast<DownItemOptions &>(*options);
    // A resumed run gets the dialog's defaults plus these folders; setResume then makes the thread
    // take the rest from run runId.
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    o.InteractiveBrowser = false;
    std::unique_ptr<TDownItemThr> job = thread(o);
    job->setResume(runId);
    job->setBrowser(browser);
    return job;
}

int EngineMarket::picturesRunning() const
{
    return App::PicturePool::instance().running();
}

void EngineMarket::waitForPictures() const
{
    // An idle pool returns at once without waiting.
    if (App::PicturePool::instance().running() > 0)
        App::PicturePool::instance().waitForIdle();
}

} // namespace Download
