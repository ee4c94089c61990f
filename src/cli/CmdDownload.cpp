// `karvelo-cli download`: a marketplace's download job of the download
// dialog, headless, with the same log lines on standard output.
#include "Cli.h"
#include "Interrupt.h"
#include "app/Database.h"
#include "app/Job.h"
#include "app/RunJournal.h"
#include "download/CommandFlags.h"
#include "download/DownloadLog.h"
#include "download/RepeatedRuns.h"
#include "download/registry/Marketplaces.h"
#include "web/Browser.h"
#include "web/NetSettings.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// The real browser engine, offscreen, started only when a page first needs it
// (starting it costs seconds). No person can act on an offscreen page: a page
// that still needs one ends its fetch as failed, with a line saying why.
class HeadlessBrowser final : public Web::Browser
{
public:
    // m_log receives the line waitForUser writes; runCrawl passes it on as the job's logLine.
    explicit HeadlessBrowser(std::function<void(const QString &)> log) : m_log(std::move(log)) {}
    // Shuts the proxy down only if the engine was ever started; otherwise there is nothing to
    // stop.
    ~HeadlessBrowser() override
    {
        if (m_proxy)
            m_proxy->shutDown();
    }

    // Every forwarder goes through proxy(), so the first call of any of them starts the engine.
    void navigate(const QString &url) override { proxy()->navigate(url); }
    bool waitForLoad(int timeoutMs) override { return proxy()->waitForLoad(timeoutMs); }
    QString documentHtml() override { return proxy()->documentHtml(); }
    QString cookie() override { return proxy()->cookie(); }
    QString currentUrl() override { return proxy()->currentUrl(); }
    void stop() override { proxy()->stop(); }
    void reload() override { proxy()->reload(); }
    void setBusy(bool busy) override { proxy()->setBusy(busy); }
    std::optional<QString> runScript(const QString &script) override { return proxy()->runScript(script); }
    // Stop: a hand-over under way waits no longer.
    void shutDown()
    {
        // Taken under the mutex, so a stop waits for an engine creation under way in proxy() and
        // then shuts that engine down.
        QMutexLocker lock(&m_mutex);
        if (m_proxy)
            m_proxy->shutDown();
    }
    bool waitForUser(const QString &) override
    {
        // Logs the current address and answers false, so the fetch counts as failed.
        m_log(QStringLiteral("该网页需要登录或输入验证码，命令行下无人处理，按读取失败计：") + proxy()->currentUrl());
        return false;
    }

private:
    Web::BrowserProxy *proxy()
    {
        // The mutex makes the creation happen once, even when several threads ask at the same
        // time; the others wait and get the same proxy.
        QMutexLocker lock(&m_mutex);
        if (!m_proxy) {
            // The engine lives on the main thread, which runs the event loop.
            auto make = [this] {
                m_engine = std::make_unique<Web::EngineBrowser>();
                m_proxy = std::make_unique<Web::BrowserProxy>(m_engine.get());
            };
            // From a worker thread the creation is queued to the main thread, and this thread
            // blocks until it is done, so both pointers are set before the lock is released.
            if (QThread::currentThread() == qApp->thread())
                make();
            else
                QMetaObject::invokeMethod(qApp, make, Qt::BlockingQueuedConnection);
        }
        return m_proxy.get();
    }

    std::function<void(const QString &)> m_log;
    QMutex m_mutex;
    // Declared before m_proxy, so it is destroyed after the proxy that holds a pointer to it.
    std::unique_ptr<Web::EngineBrowser> m_engine;
    std::unique_ptr<Web::BrowserProxy> m_proxy;
};

// What only the command line of a download tracks beside the options.
struct Shared {
    // A reference: the flag handlers write straight into the marketplace's options object, which
    // runDownload owns.
    Download::CommonOptions &o;
    // keywordsFile and keywordType keep the raw flag values. runDownload applies them over the
    // saved keyword settings after the database is open.
    QString keywordsFile;
    QString keywordType;
};

using Flag = Download::CommandFlag<Shared>;

// Sets a boolean option and returns an empty text, which the handlers use to mean "no problem".
QString set(bool &field, bool value)
{
    field = value;
    return {};
}

const QList<Flag> &sharedFlags()
{
    using Download::toNumber;
    // Built once on first use. Each handler gets the flag's value (empty for a switch) and returns
    // an error text, empty on success. --no-pic and --no-sku each also switch SKU pictures off.
    static const QList<Flag> all = {
        {"name", "LABEL", "label of a category, item list or search run [分类_ and the time]",
         [](Shared &s, const QString &v) { s.o.CatName = v; return QString(); }},
        {"speed", "MS", "pause after every saved item [0]",
         [](Shared &s, const QString &v) { return toNumber("speed", v, &s.o.SpeedTime); }},
        {"max-items", "N", "stop after N saved items [100000]",
         [](Shared &s, const QString &v) { return toNumber("max-items", v, &s.o.DItemCount); }},
        {"per-line", "", "--max-items counts per list line",
         [](Shared &s, const QString &) { s.o.DItemCountType = 1; return QString(); }},
        {"sku-name-len", "N", "maximum length of custom SKU value names, 0 unlimited [0]",
         [](Shared &s, const QString &v) { return toNumber("sku-name-len", v, &s.o.SKUCustomValueLen); }},
        {"only-title-url", "", "store only title, address, list picture and price",
         [](Shared &s, const QString &) { return set(s.o.OnlyTitleAndURL, true); }},
        {"no-repeat", "", "skip items stored before unless a watched field changed",
         [](Shared &s, const QString &) { return set(s.o.NoRepeat, true); }},
        {"repeat-title", "", "--no-repeat watches the title",
         [](Shared &s, const QString &) { return set(s.o.RepeatFilterTitle, true); }},
        {"repeat-price", "", "--no-repeat watches the price",
         [](Shared &s, const QString &) { return set(s.o.RepeatFilterPrice, true); }},
        {"repeat-first-img", "", "--no-repeat watches the first main picture",
         [](Shared &s, const QString &) { return set(s.o.RepeatFilterFirstImg, true); }},
        {"download-repeat", "", "also download an item shown twice in one run",
         [](Shared &s, const QString &) { return set(s.o.DownloadRepeatItem, true); }},
        {"no-browser-retry", "", "no browser hand-over after failed fetches [on]",
         [](Shared &s, const QString &) { return set(s.o.IERetryWhenException, false); }},
        {"keywords", "FILE", "title keywords, one a line [Config/download_keywords.txt]",
         [](Shared &s, const QString &v) { s.keywordsFile = v; return QString(); }},
        {"keyword-type", "black|white", "how the keywords are used [qzConfig.ini download/keywordtype]",
         [](Shared &s, const QString &v) {
             // The value is stored even when it is refused; the returned text makes the parse fail
             // anyway.
             s.keywordType = v;
             return v == QLatin1String("black") || v == QLatin1String("white") ? QString()
                                                                              : QStringLiteral("--keyword-type: black or white");
         }},
        {"no-desc-title", "", "do not append the title to a description without text",
         [](Shared &s, const QString &) { return set(s.o.DescAddTitle, false); }},
        {"one-pic", "", "only the first main picture",
         [](Shared &s, const QString &) { return set(s.o.OnleOnePic, true); }},
        {"pic-folders", "", "one picture folder per item",
         [](Shared &s, const QString &) { return set(s.o.ItemPicSep, true); }},
        {"change-md5", "", "re-encode main pictures so their digest changes",
         [](Shared &s, const QString &) { return set(s.o.ChangePICMD5, true); }},
        {"max-width", "N", "shrink main pictures wider than N",
         [](Shared &s, const QString &v) {
             // Giving a width is what turns shrinking on; there is no separate switch.
             s.o.AutoChangeImgSize = true;
             return toNumber("max-width", v, &s.o.NewImgWidth);
         }},
        {"mirror", "", "mirror main pictures",
         [](Shared &s, const QString &) { return set(s.o.ImgHorizontal, true); }},
        {"no-sku-item", "", "skip items that have SKUs",
         [](Shared &s, const QString &) { return set(s.o.NoSKUItem, true); }},
        {"no-pic", "", "no pictures",
         [](Shared &s, const QString &) { s.o.DoNotDownPic = s.o.DoNotDownSKUPic = true; return QString(); }},
        {"no-sku", "", "no SKUs",
         [](Shared &s, const QString &) { s.o.DoNotDownSKU = s.o.DoNotDownSKUPic = true; return QString(); }},
        {"no-sku-pic", "", "no SKU pictures",
         [](Shared &s, const QString &) { return set(s.o.DoNotDownSKUPic, true); }},
        {"sku-quantity", "N", "fixed stock for every SKU",
         [](Shared &s, const QString &v) { return toNumber("sku-quantity", v, &s.o.CustomSKUQuantity); }},
        {"workers", "N", "items fetched at once (taobao with --fx, 1688, jd, paipai, alibaba-en, amazon's US site, "
                         "51mytime); each host then slows down when it is asked too fast [1]",
         [](Shared &s, const QString &v) {
             // The range 1 to 16 is checked only when the text was a number, so "abc" gets
             // toNumber's message, while "0" or "17" gets this one.
             const QString problem = toNumber("workers", v, &s.o.Workers);
             return problem.isEmpty() && (s.o.Workers < 1 || s.o.Workers > 16)
                        ? QStringLiteral("--workers needs a number from 1 to 16")
                        : problem;
         }},
        {"host-limit", "K", "with --workers: most requests in flight to one host [N]",
         [](Shared &s, const QString &v) { return toNumber("host-limit", v, &s.o.HostLimit); }},
        {"host-spacing", "MS", "with --workers: least time between two requests to one host [0]",
         [](Shared &s, const QString &v) { return toNumber("host-spacing", v, &s.o.HostSpacing); }},
    };
    return all;
}

// These names are used both to declare the options and to test them with isSet and value.
const QString kMarket = QStringLiteral("market");
const QString kNoBrowser = QStringLiteral("no-browser");
const QString kResume = QStringLiteral("resume");

void declareDownload(QCommandLineParser &p)
{
    // The --market help text lists the registered marketplace ids in registry order.
    QStringList ids;
    for (const Download::Marketplace *m : Download::marketplaces())
        ids << m->id();
    p.addOption({kMarket, QStringLiteral("the marketplace: ") + ids.join(QStringLiteral(", ")) + QStringLiteral(" [taobao]"),
                 QStringLiteral("ID")});
    // All marketplaces declare their flags into this one parser, so every marketplace's flags are
    // accepted whatever --market says. The shared flags follow.
    for (const Download::Marketplace *m : Download::marketplaces())
        m->declareFlags(p);
    Download::declareFlags(p, sharedFlags());
    // --resume takes no value: the run number is the command's one positional word.
    p.addOption({kResume, QStringLiteral("continue the newest unfinished run, or run RUN_ID (karvelo-cli runs lists "
                                         "them), with its own options")});
    p.addOption({kNoBrowser, QStringLiteral("never hand pages to the browser engine (offscreen otherwise; a page "
                                            "that needs a person counts as a failed fetch)")});
}

int runCrawl(const QCommandLineParser &p, const Download::Marketplace *market, const Download::CommonOptions *options,
             qint64 resumeId, QTextStream &out, QTextStream &err);

// The marketplace whose job a journalled run is ("1688/category" is 1688's).
const Download::Marketplace *marketOfRun(const App::RunEntry &run)
{
    // Takes the kind up to its first slash; a kind without a slash is used whole. The callers
    // treat a null result as a run with no known marketplace.
    return Download::marketplace(run.kind.section(u'/', 0, 0));
}

// `--resume [RUN_ID]`: the run's options come from the journal, and its
// marketplace from its kind; `--market` only narrows which run is newest.
int resumeDownload(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    // 0 means no run was named. A named run must be a positive integer, so "abc" or "0" is a usage
    // error.
    qint64 runId = 0;
    if (!p.positionalArguments().isEmpty()) {
        bool ok = false;
        runId = p.positionalArguments().constFirst().toLongLong(&ok);
        if (!ok || runId <= 0) {
            err << "--resume takes a run number: " << p.positionalArguments().constFirst()
                << " (karvelo-cli runs lists them)\n";
            return 2;
        }
    }
    // runDownload has already refused an unknown --market, so asked is null only when --market was
    // not given.
    const Download::Marketplace *asked = p.isSet(kMarket) ? Download::marketplace(p.value(kMarket)) : nullptr;
    // Checked before the database is opened, so a market whose runs cannot continue is refused
    // without opening it.
    if (asked && !asked->resumable()) {
        err << "runs of " << asked->id() << " cannot be continued\n";
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    const Download::Marketplace *market = asked;
    try {
        App::RunJournal journal(App::db());
        // Each id markCrashed returns gets a crash notice line before a run is chosen.
        for (const qint64 id : journal.markCrashed())
            out << Download::downloadLogLine(App::crashedRunNotice(id)) << '\n';
        std::optional<App::RunEntry> run;
        if (runId > 0) {
            run = journal.find(runId);
        } else {
            // Without a number, the first unfinished entry in list() order is taken, skipping
            // other marketplaces' runs when --market is given. If none is found, the command ends
            // with status 0.
            for (const App::RunEntry &e : journal.list()) {
                if (e.unfinished() && (!asked || marketOfRun(e) == asked)) {
                    run = e;
                    break;
                }
            }
            if (!run) {
                out << Download::downloadLogLine(QStringLiteral("没有未完成的下载，无需继续。")) << '\n';
                return 0;
            }
            runId = run->id;
        }
        // run is empty only when a named number is not in the journal. Otherwise its kind must
        // name a known marketplace that agrees with --market; if not, it is a usage error.
        if (run) {
            const Download::Marketplace *owner = marketOfRun(*run);
            if (!owner || (asked && owner != asked)) {
                err << "run " << runId << " is a " << run->kind << " run";
                if (asked)
                    err << ", not one of " << asked->id();
                err << '\n';
                return 2;
            }
            market = owner;
        }
    } catch (const App::DbError &e) {
        err << "读取下载记录失败：" << e.message() << '\n';
        return 3;
    }
    // A run number the journal lacks: the marketplace's job says so.
    if (!market)
        market = Download::marketplace(QStringLiteral("taobao"));
    // Checked again, since the marketplace may now come from the run's kind or the taobao default
    // rather than from --market.
    if (!market->resumable()) {
        err << "runs of " << market->id() << " cannot be continued\n";
        return 2;
    }
    Web::initNetSettings();
    // The null options pointer makes runCrawl call resumeCrawl with runId.
    return runCrawl(p, market, nullptr, runId, out, err);
}

int runDownload(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    // `--site NAME` is a site of the custom family.
    const QString marketId = p.isSet(kMarket)                  ? p.value(kMarket)
                             : p.isSet(QStringLiteral("site")) ? QStringLiteral("custom")
                                                               : QStringLiteral("taobao");
    // Example: "download --site x" without --market picks "custom", and neither flag picks
    // "taobao". An unknown id is refused before --resume is looked at.
    const Download::Marketplace *market = Download::marketplace(marketId);
    if (!market) {
        err << "unknown marketplace: " << marketId << '\n';
        return 2;
    }
    if (p.isSet(kResume))
        return resumeDownload(p, out, err);
    if (!p.positionalArguments().isEmpty()) {
        err << "unexpected argument: " << p.positionalArguments().constFirst()
            << " (karvelo-cli download --help lists the options)\n";
        return 2;
    }
    const std::unique_ptr<Download::CommonOptions> options = market->newOptions();
    Download::CommonOptions &o = *options;
    Shared shared{o};
    // The shared flags are applied first, then the marketplace's own. The first non-empty problem
    // stops the command as a usage error before the database is opened.
    QString problem = Download::applyFlags(p, sharedFlags(), shared);
    if (problem.isEmpty())
        problem = market->readFlags(p, o, err);
    if (!problem.isEmpty()) {
        err << problem << " (karvelo-cli download --help lists the options)\n";
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    Web::initNetSettings();

    // The saved keyword settings are the base. --keywords replaces the list with the file's lines,
    // trimmed and with empty ones dropped; --keyword-type replaces only the type.
    Download::KeywordSettings kw = Download::loadKeywordSettings();
    if (!shared.keywordsFile.isEmpty()) {
        QFile f(shared.keywordsFile);
        // An unreadable keywords file gives status 1, not a usage error.
        if (!f.open(QIODevice::ReadOnly)) {
            err << "cannot read " << shared.keywordsFile << '\n';
            return 1;
        }
        kw.keywords = QString::fromUtf8(f.readAll()).split(u'\n');
        for (QString &k : kw.keywords)
            k = k.trimmed();
        kw.keywords.removeAll(QString());
    }
    if (!shared.keywordType.isEmpty())
        kw.type = shared.keywordType == QLatin1String("white") ? Download::KeywordWhiteList : Download::KeywordBlackList;
    // The list and type reach the options only after checkKeywordSettings accepts them.
    if (const QString e = Download::checkKeywordSettings(kw, true); !e.isEmpty()) {
        err << e << '\n';
        return 1;
    }
    o.KeywordsList = kw.keywords;
    o.KeywordType = kw.type;
    // The marketplace's own check of the complete options; a refusal gives status 1.
    if (const QString refusal = market->checkOptions(o); !refusal.isEmpty()) {
        err << refusal << '\n';
        return 1;
    }
    return runCrawl(p, market, &o, 0, out, err);
}

int runCrawl(const QCommandLineParser &p, const Download::Marketplace *market, const Download::CommonOptions *options,
             qint64 resumeId, QTextStream &out, QTextStream &err)
{
    // With --no-browser the job gets a null browser.
    std::unique_ptr<HeadlessBrowser> browser;
    App::Job *jobPtr = nullptr;
    if (!p.isSet(kNoBrowser)) {
        // The browser is made before the job exists, so its log callback reads jobPtr by reference
        // when it is called; jobPtr is set just after the job is made. The line is queued onto the
        // job's thread and emitted as its logLine.
        browser = std::make_unique<HeadlessBrowser>([&jobPtr](const QString &line) {
            App::Job *job = jobPtr;
            QMetaObject::invokeMethod(job, [job, line] { emit job->logLine(line); }, Qt::QueuedConnection);
        });
    }
    // Given options start a new crawl; null options continue the journal run resumeId.
    const std::unique_ptr<App::Job> crawl = options ? market->crawl(*options, browser.get())
                                                    : market->resumeCrawl(resumeId, browser.get());
    App::Job &job = *crawl;
    jobPtr = crawl.get();
    // The progress line and its clearing escape (carriage return, erase line) go to stderr only
    // when stderr is a terminal, so redirected output stays plain.
    const bool tty = isatty(fileno(stderr));
    qint64 seen = 0;
    auto clearProgress = [&] {
        if (tty)
            err << "\r\x1b[K" << Qt::flush;
    };
    // Queued with the job as context. Each log line first clears the progress line, so the log
    // stays clean and the timer redraws the progress on its next tick.
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) {
        clearProgress();
        out << Download::downloadLogLine(line) << '\n' << Qt::flush;
    }, Qt::QueuedConnection);
    // Only the done count is kept; the timer shows it.
    QObject::connect(&job, &App::Job::progress, &job, [&](qint64 done, qint64) { seen = done; }, Qt::QueuedConnection);

    // The progress line of a terminal.
    QTimer poll;
    // When started, every 200 ms it redraws the item count and the marketplace's count of running
    // picture downloads.
    QObject::connect(&poll, &QTimer::timeout, &job, [&] {
        err << "\r\x1b[K" << "宝贝 " << seen << " | 图片下载中 " << market->picturesRunning() << Qt::flush;
    });
    if (tty)
        poll.start(200);
    // The lambda is the reaction to a stop: it clears the progress line, logs the stop and shuts
    // the browser down, so a hand-over under way waits no longer.
    const bool stopped = Cli::runStoppable(job, [&] {
        clearProgress();
        out << Download::downloadLogLine(QStringLiteral("正在终止程序...")) << '\n' << Qt::flush;
        if (browser)
            browser->shutDown();
    });
    poll.stop();
    // Delivers log lines still queued, after the timer has stopped and before the pictures are
    // waited for.
    QCoreApplication::processEvents();   // the last queued log lines
    // Pictures may still be on their way; the files must be complete before
    // exit. After Stop the queued ones are dropped and running ones abort.
    market->waitForPictures();
    clearProgress();
    // The status comes from how the job ended: nothing done gives 3, failures give 1, and all done
    // goes on to the stop and failure checks.
    switch (job.ending()) {
    case App::Job::Ending::NothingDone:
        return 3;
    case App::Job::Ending::WithFailures:
        return 1;
    case App::Job::Ending::AllDone:
        break;
    }
    // Ctrl-C between two rounds of a repeated run cut nothing short.
    const auto *rounds = qobject_cast<const Download::RepeatedRuns *>(&job);
    // A stop counts as cutting the run short unless the job is a RepeatedRuns stopped between
    // rounds. A cut-short run or a non-empty failure text gives status 1.
    const bool cutShort = stopped && !(rounds && rounds->stoppedBetweenRounds());
    return cutShort || !job.failure().isEmpty() ? 1 : 0;
}

// takesWord lets one positional word through to runDownload, which accepts it only with --resume.
const Cli::Registrar reg({QStringLiteral("download"),
                          QStringLiteral("copy a shop, a seller's shop, a category, an item list or a list file of a "
                                         "marketplace into the item database"),
                          QStringLiteral("KIND [options] | --resume [RUN_ID]"), declareDownload, runDownload, true});

} // namespace
