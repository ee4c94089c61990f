// Several items at once for the marketplaces of the shared download thread:
// each market's real job against its fake site over loopback, item pages
// answered late, four workers against one.
#include "1688/AliFixtures.h"
#include "aliEn/AliEnFixtures.h"
#include "download/sites/amazon/AmazonFixtures.h"
#include "download/sites/mytime51/MyTimeFixtures.h"
#include "jd/JdFixtures.h"
#include "paipai/PaiPaiFixtures.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "download/markets/1688/DownloadThread.h"
#include "download/markets/aliEn/DownloadThread.h"
#include "download/markets/aliEn/JobKinds.h"
#include "download/markets/jd/DownloadThread.h"
#include "download/markets/jd/JobKinds.h"
#include "download/markets/paipai/DownloadThread.h"
#include "download/markets/paipai/JobKinds.h"
#include "download/sites/amazon/DownloadThread.h"
#include "download/sites/mytime51/DownloadThread.h"
#include "support/ScriptedBrowser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QThread>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <signal.h>

using Download::DownItemOptions;
using Download::TDownItemThr;
using Test::FakeMarket;

namespace {

// Checks that the item-download jobs give the same stored rows, counts, failures and log order
// with several workers as with one. Two tables, kMarkets and kSites, feed parameterized fixtures;
// the Site entries reuse WorkersTest through their `job` Market. Each test serves fake pages
// through a FakeMarket with per-item delays, builds DownItemOptions, runs the job on the test
// thread through WorkersTest::run, and reads the shop's ItemInfo rows back into an Outcome. Runs
// are stopped from the pause hook and resumed by run id, or driven as command-line child processes
// that are killed and resumed. The peak number of late answers waited for at once shows whether
// workers really overlapped.
const char *const kTitles[] = {"商品一", "商品二", "商品三", "商品四", "商品五", "商品六", "商品七", "商品八"};
// The number of items each serveItems or serveList builds, one per kTitles entry; also the
// expected row count of a whole run.
constexpr int kItems = 8;

// One marketplace: its job, its kinds, and eight items of its own served with
// their item pages answered `delays[k]` ms late.
struct Market {
    // Also gives the generated test name, with its hyphens removed.
    const char *name;             // also its --market
    const char *itemFlag;         // its item-address flag
    // Copied into DownItemOptions::ShopType by WorkersTest::options.
    int shopType;
    // The DownType of a run fed item addresses, one per line.
    int itemKind;
    // The DownType of a run fed `list` instead of item lines.
    int listKind;
    QString list;                 // the list kind's address (the fixture's shop or category)
    // itemLines inserts it into the item lines, so such a run expects exactly one failed address.
    QString missing;              // an item address the site answers 404
    // Run in SetUp before every test of this market.
    std::function<void(FakeMarket &)> serveFixture;
    // The fixture's item pages answered late, the first slowest: workers finish out of order.
    std::function<void(FakeMarket &)> slowFixture;
    // Routes kItems items with ids of their own and the kTitles titles, each page delayed by
    // delays.value(k), and returns their addresses in order. QList::value gives 0 past the list's
    // end, so a short list means no delay.
    std::function<QStringList(FakeMarket &, const QList<int> &delays)> serveItems;
    // Builds this market's job from the options; each run calls it again for a fresh job.
    std::function<std::unique_ptr<TDownItemThr>(const DownItemOptions &)> make;
};

// Takes the response by value, so the caller's response keeps its own delay.
FakeMarket::Response late(FakeMarket::Response r, int delayMs)
{
    r.delayMs = delayMs;
    return r;
}

// Order matters: PaiPaiWorkersTest takes entry 2 and Ali1688WorkersTest entry 0.
const Market kMarkets[] = {
    {"1688", "ali-item", Download::ShopType1688, 2, 0, AliFixtures::kShop, QStringLiteral("https://detail.1688.com/offer/404.html"),
     [](FakeMarket &m) { AliFixtures::serveShop(m); },
     [](FakeMarket &m) {
         // The decrement happens before each route, so the first offer is answered 600 ms late,
         // the second 300 ms, the third at once. The first page is therefore the slowest, and
         // workers finish out of list order.
         int delay = 900;
         for (const AliFixtures::Offer &o : AliFixtures::kOffers)
             m.route("detail.1688.com", QStringLiteral("/offer/%1.html").arg(QLatin1String(o.id)),
                     late(AliFixtures::page(AliFixtures::offerPage(o)), delay -= 300));
     },
     [](FakeMarket &m, const QList<int> &delays) {
         // Eight ids of their own, one per title, so each item gets its own page route.
         static const char *const ids[] = {"5101", "5102", "5103", "5104", "5105", "5106", "5107", "5108"};
         QStringList urls;
         for (int k = 0; k < kItems; ++k) {
             const AliFixtures::Offer o{ids[k], kTitles[k], "9.90", "8.80"};
             // Serves the offer with a JPEG picture; the route below then answers its page with
             // this item's delay.
             AliFixtures::serveOffer(m, o, AliFixtures::jpeg());
             const QString path = QStringLiteral("/offer/%1.html").arg(QLatin1String(ids[k]));
             // The address returned below uses the same path, so the job fetches exactly this
             // delayed route.
             m.route("detail.1688.com", path, late(AliFixtures::page(AliFixtures::offerPage(o)), delays.value(k)));
             urls << QStringLiteral("https://detail.1688.com") + path;
         }
         return urls;
     },
     [](const DownItemOptions &o) -> std::unique_ptr<TDownItemThr> { return std::make_unique<Ali1688::DownloadThread>(o); }},
    {"jd", "jd-item", Download::ShopTypeJD, Jd::KindItems, Jd::KindCategory, JdFixtures::kCategory,
     QStringLiteral("https://item.jd.com/999999.html"), [](FakeMarket &m) { JdFixtures::serveAll(m); },
     [](FakeMarket &m) {
         // Same countdown as the first market: 600, 300, 0 ms for the first three items.
         int delay = 900;
         for (const JdFixtures::Item &i : JdFixtures::kItems)
             m.route("item.jd.com", QStringLiteral("/%1.html").arg(QLatin1String(i.id)),
                     late(JdFixtures::itemResponse(JdFixtures::itemPage(i)), delay -= 300));
     },
     [](FakeMarket &m, const QList<int> &delays) {
         static const char *const ids[] = {"300001", "300002", "300003", "300004", "300005", "300006", "300007", "300008"};
         QStringList urls;
         for (int k = 0; k < kItems; ++k) {
             // The last field alternates with k: true for items 0, 2, 4 and 6.
             const JdFixtures::Item i{ids[k], kTitles[k], "19.90", k % 2 == 0};
             JdFixtures::serveItem(m, i, JdFixtures::jpeg());
             const QString path = QStringLiteral("/%1.html").arg(QLatin1String(ids[k]));
             m.route("item.jd.com", path, late(JdFixtures::itemResponse(JdFixtures::itemPage(i)), delays.value(k)));
             urls << QStringLiteral("https://item.jd.com") + path;
         }
         return urls;
     },
     [](const DownItemOptions &o) -> std::unique_ptr<TDownItemThr> { return std::make_unique<Jd::DownloadThread>(o); }},
    {"paipai", "pp-item", Download::ShopTypePaiPai, PaiPai::KindItems, PaiPai::KindShop, PaiPaiFixtures::kShop,
     QStringLiteral("http://auction1.paipai.com/ZZ9"), [](FakeMarket &m) { PaiPaiFixtures::serveShop(m); },
     [](FakeMarket &m) {
         // Same countdown: the first listed item is answered 600 ms late, the next 300 ms.
         int delay = 900;
         for (const PaiPaiFixtures::Item &i : PaiPaiFixtures::kItems)
             m.route("auction1.paipai.com", QStringLiteral("/%1").arg(QLatin1String(i.id)),
                     late(PaiPaiFixtures::page(PaiPaiFixtures::itemPage(i)), delay -= 300));
     },
     [](FakeMarket &m, const QList<int> &delays) {
         static const char *const ids[] = {"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};
         QStringList urls;
         for (int k = 0; k < kItems; ++k) {
             // The fourth field is left empty for every item here.
             const PaiPaiFixtures::Item i{ids[k], kTitles[k], "29.00", ""};
             PaiPaiFixtures::serveItem(m, i, PaiPaiFixtures::jpeg());
             const QString path = QStringLiteral("/%1").arg(QLatin1String(ids[k]));
             m.route("auction1.paipai.com", path, late(PaiPaiFixtures::page(PaiPaiFixtures::itemPage(i)), delays.value(k)));
             urls << QStringLiteral("http://auction1.paipai.com") + path;
         }
         return urls;
     },
     [](const DownItemOptions &o) -> std::unique_ptr<TDownItemThr> { return std::make_unique<PaiPai::DownloadThread>(o); }},
    {"alibaba-en", "ali-en-item", Download::ShopTypeAliEnglish, AliEn::KindItems, AliEn::KindShop, AliEnFixtures::kShop,
     QStringLiteral("https://acme.en.alibaba.com/product/999/item.html"), [](FakeMarket &m) { AliEnFixtures::serveShop(m); },
     [](FakeMarket &m) {
         // Same countdown of 600, 300 and 0 ms over the fixture's products.
         int delay = 900;
         for (const AliEnFixtures::Product &p : AliEnFixtures::kProducts)
             m.route(AliEnFixtures::kHost, QStringLiteral("/product/%1/item.html").arg(QLatin1String(p.id)),
                     late(AliEnFixtures::page(AliEnFixtures::productPage(p)), delay -= 300));
     },
     [](FakeMarket &m, const QList<int> &delays) {
         static const char *const ids[] = {"701", "702", "703", "704", "705", "706", "707", "708"};
         QStringList urls;
         for (int k = 0; k < kItems; ++k) {
             const AliEnFixtures::Product p{ids[k], kTitles[k], "US $1.00 / Piece"};
             AliEnFixtures::serveProduct(m, p, AliEnFixtures::jpeg());
             const QString path = QStringLiteral("/product/%1/item.html").arg(QLatin1String(ids[k]));
             m.route(AliEnFixtures::kHost, path, late(AliEnFixtures::page(AliEnFixtures::productPage(p)), delays.value(k)));
             // The host comes from the fixture's constant, so the address is assembled with the
             // scheme in front.
             urls << QStringLiteral("https://") + AliEnFixtures::kHost + path;
         }
         return urls;
     },
     [](const DownItemOptions &o) -> std::unique_ptr<TDownItemThr> { return std::make_unique<AliEn::DownloadThread>(o); }},
};

// What a run left: its counters, log and the rows of its shop in row order.
struct Outcome {
    TDownItemThr::Counters counters;
    // The addresses the job reported as failed, in the job's order.
    QStringList failed;
    QStringList log;
    QStringList rows;       // ItemID, title, price, pictures and description of each row, in row order
    // The first column alone, used to compare order and to check for duplicates.
    QStringList itemIds;
    // Starts as AllDone and is overwritten by the job's ending after every run.
    App::Job::Ending ending = App::Job::Ending::AllDone;
    // The journal id of the run, passed back through run's `resume` to continue it.
    qint64 runId = 0;
    // Read from FakeMarket::takePeakDelayed right after the run; 1 means the late answers never
    // overlapped.
    int inFlight = 0;       // most late answers waited for at once
    // Taken as soon as runHere returns and before waiting for the picture pool, so stop-latency
    // checks measure only the job.
    std::chrono::steady_clock::time_point endedAt;
    int pauses = 0;         // the user's pause, as often as it came
    // True if any log line contains the text as a substring, not only if a line equals it.
    bool logged(const QString &text) const
    {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString &l) { return l.contains(text); });
    }
};

// The SpeedTime given to every job. The sleep hook counts only sleeps of exactly this length as
// the user's pause, so a 7 ms sleep is counted and sleeps of any other length are ignored.
constexpr int kPauseMs = 7;

// Keeps the market under test, a program folder and the fake site for one test; run may be called
// several times per test against the same fake site and database.
class WorkersTest : public ::testing::Test {
protected:
    // Stores a reference, so the Market must outlive the fixture; entries of kMarkets and gtest's
    // stored parameters do.
    explicit WorkersTest(const Market &market) : m_m(market) {}
    // For the site entries serveFixture does nothing; their tests serve their own list.
    void SetUp() override { m_m.serveFixture(m_market); }
    const Market &m() const { return m_m; }

    // Builds options for one run: the kind, the newline-joined addresses or the list address, and
    // the worker count.
    DownItemOptions options(int kind, const QString &lines, int workers) const
    {
        DownItemOptions o;
        o.ShopType = m().shopType;
        o.DownType = kind;
        o.URLStr = lines;
        o.Workers = workers;
        // Must be kPauseMs, or the hook in run would never see the user's pause.
        o.SpeedTime = kPauseMs;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }

    // `onPause(job)` runs at each of the user's pauses, on the job's thread.
    Outcome run(const DownItemOptions &o, qint64 resume = 0, std::function<void(TDownItemThr &)> onPause = {},
                Web::Browser *browser = nullptr)
    {
        // A fresh job each call; it is destroyed when run returns, after everything has been read
        // from it.
        const std::unique_ptr<TDownItemThr> job = m().make(o);
        Outcome out;
        // The hook never sleeps itself: it counts sleeps of kPauseMs and hands the job to onPause,
        // which may stop it or hold its thread.
        job->setSleep([&](int ms) {
            if (ms != kPauseMs)
                return;
            ++out.pauses;
            if (onPause)
                onPause(*job);
        });
        job->setBrowser(browser);
        if (resume)
            job->setResume(resume);
        // The lambda has no context object, and it captures `out` by reference; the job is
        // destroyed before `out` leaves this function.
        QObject::connect(job.get(), &App::Job::logLine, [&out](const QString &l) { out.log << l; });
        // Called once before the run and its value dropped, so the second call reports this run's
        // late answers alone.
        m_market.takePeakDelayed();
        job->runHere();
        out.inFlight = m_market.takePeakDelayed();
        out.endedAt = std::chrono::steady_clock::now();
        // Waits up to 30 s for background picture work, so the picture columns are complete before
        // the rows are read.
        App::PicturePool::instance().waitForIdle(30000);
        out.counters = job->counters();
        out.failed = job->failedAddresses();
        out.ending = job->ending();
        out.runId = job->runId();
        // Only the job's first shop is read; with no shop the id is empty and no rows come back.
        const QString shop = job->shopIds().value(0);
        App::Query q = App::db().query(
            "select ItemID, title, price, PicList, description from ItemInfo where ShopID=? order by id", {shop});
        while (q.next()) {
            out.itemIds << q.value(0).toString();
            // The five columns are joined with '|', so whole rows compare as single strings.
            out.rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString(), q.value(4).toString()}
                            .join(u'|');
        }
        return out;
    }

    // For example, with missingAt 3 the eight served addresses become nine lines, the missing
    // address fourth.
    QStringList itemLines(const QList<int> &delays, int missingAt)
    {
        QStringList urls = m().serveItems(m_market, delays);
        urls.insert(missingAt, m().missing);
        return urls;
    }

    const Market &m_m;
    ProgramFolder m_folder;
    FakeMarket m_market;
};

// The Market parameter is handed to WorkersTest, which keeps a reference to gtest's copy.
class ItemWorkersTest : public WorkersTest, public ::testing::WithParamInterface<Market> {
protected:
    ItemWorkersTest() : WorkersTest(GetParam()) {}
};

// kItems equal delays, for example eight times 300 ms.
QList<int> every(int ms)
{
    return QList<int>(kItems, ms);
}

// How a karvelo-cli child ended and what it said on stderr, for a failure
// message: a crash shows as its signal, not as an exit code.
std::string howItEnded(QProcess &p)
{
    const QString status = p.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed (signal %1)").arg(p.exitCode())
                                                                 : QStringLiteral("exit code %1").arg(p.exitCode());
    return (status + QStringLiteral(", stderr:\n") + QString::fromUtf8(p.readAllStandardError())).toStdString();
}

} // namespace

TEST_P(ItemWorkersTest, FourWorkersGiveTheRowsCountsAndFailuresOfOneFaster)
{
    // Nine lines, each page 300 ms late, the missing address fourth.
    const QStringList lines = itemLines(every(300), 3);
    const Outcome one = run(options(m().itemKind, lines.join(u'\n'), 1));
    const Outcome four = run(options(m().itemKind, lines.join(u'\n'), 4));

    ASSERT_EQ(one.rows.size(), kItems);
    EXPECT_EQ(four.rows, one.rows);
    // The missing address counts as attempted too: 8 items plus 1.
    EXPECT_EQ(four.counters.attempted, kItems + 1);
    EXPECT_EQ(four.counters.saved, one.counters.saved);
    EXPECT_EQ(four.counters.failed, 1);
    EXPECT_EQ(four.failed, one.failed);
    EXPECT_EQ(four.failed, QStringList{m().missing});
    EXPECT_EQ(four.ending, App::Job::Ending::WithFailures);
    // The user's pause stays one after every stored item, whatever N is.
    EXPECT_EQ(four.pauses, one.pauses);
    // Eight pauses: one per stored item, none for the missing address.
    EXPECT_EQ(four.pauses, kItems);
    // The log keeps list order: the n-th "准备下载" line is the n-th address.
    int n = 0;
    for (const QString &l : four.log)
        if (l.startsWith(QStringLiteral("准备下载第 %1 个").arg(n + 1)))
            EXPECT_TRUE(l.endsWith(lines[n++])) << l.toStdString();
    // Nine numbered lines, the missing address included.
    EXPECT_EQ(n, kItems + 1);
    EXPECT_TRUE(four.logged("同时下载 4 个宝贝。"));
    EXPECT_TRUE(four.logged("下载速度：每分钟"));
    // The one-worker run logs neither the workers line nor the speed line.
    EXPECT_FALSE(one.logged("同时下载")) << "one worker is today's run";
    EXPECT_FALSE(one.logged("下载速度："));
    // The late answers were really waited for side by side (not a timing).
    EXPECT_EQ(one.inFlight, 1);
    // At least two of the 300 ms answers were pending together with four workers.
    EXPECT_GE(four.inFlight, 2);
}

TEST_P(ItemWorkersTest, ListWalksPlanTheirPagesAheadAndKeepTheirOrder)
{
    // Makes the first item pages the slowest, so the four workers finish out of order and rows
    // must still be stored in list order.
    m().slowFixture(m_market);
    const Outcome one = run(options(m().listKind, m().list, 1));
    const Outcome four = run(options(m().listKind, m().list, 4));
    ASSERT_GT(one.rows.size(), 1);
    EXPECT_EQ(four.rows, one.rows);
    EXPECT_EQ(four.counters.saved, one.counters.saved);
    // Planning pages ahead must not add or drop attempts compared with one worker.
    EXPECT_EQ(four.counters.attempted, one.counters.attempted);
    EXPECT_EQ(four.ending, App::Job::Ending::AllDone);
}

TEST_P(ItemWorkersTest, StopStoresWhatWasReadWholeInListOrderAndResumeFinishes)
{
    // The missing address sits sixth: after Stop the items read whole before
    // it are stored, none after it.
    const QStringList lines = itemLines(every(200), 5);
    // A one-worker run over the same lines gives the full row order to compare against.
    const Outcome whole = run(options(m().itemKind, lines.join(u'\n'), 1));

    bool stopped = false;
    // Only the first pause acts: it holds the job's thread 1.5 s while the workers read ahead,
    // then stops the job; later pauses return at once.
    const Outcome cut = run(options(m().itemKind, lines.join(u'\n'), 4), 0, [&stopped](TDownItemThr &job) {
        if (stopped)
            return;
        // The workers read on meanwhile, up to their window.
        QThread::msleep(1500);
        stopped = true;
        job.stop();
    });
    // Exactly the five items before the missing address are stored, even if workers had already
    // read items after it.
    EXPECT_EQ(cut.itemIds, whole.itemIds.mid(0, 5));
    EXPECT_EQ(cut.rows, whole.rows.mid(0, 5));
    EXPECT_EQ(App::RunJournal(App::db()).find(cut.runId)->state, "stopped");

    // Empty addresses plus the run id continue the stopped run, which writes into the same shop.
    const Outcome rest = run(options(m().itemKind, QString(), 4), cut.runId);
    EXPECT_EQ(rest.itemIds, whole.itemIds) << "the run's shop holds every item once, in list order";
    EXPECT_EQ(rest.rows, whole.rows);
    // The continued part reaches the missing address, so only the resumed run reports it.
    EXPECT_EQ(rest.failed, QStringList{m().missing});
}

TEST_P(ItemWorkersTest, StopWithFourInFlightEndsSoonAndLosesNothing)
{
    // The first item comes at once, the others only after 8 s: Stop comes
    // while the job waits for the second with four in flight.
    QList<int> delays = every(8000);
    // The first item answers at once, the other seven after 8 s each.
    delays[0] = 0;
    const QStringList lines = m().serveItems(m_market, delays);
    std::thread stopper;
    std::chrono::steady_clock::time_point stopAt;
    // The first pause comes after the first item is stored. It starts one thread that stops the
    // job 500 ms later, without holding the job's own thread; joinable() keeps it to a single
    // thread.
    const Outcome cut = run(options(m().itemKind, lines.join(u'\n'), 4), 0, [&](TDownItemThr &job) {
        if (!stopper.joinable())
            stopper = std::thread([&job, &stopAt] {
                QThread::msleep(500);
                stopAt = std::chrono::steady_clock::now();
                job.stop();
            });
    });
    ASSERT_TRUE(stopper.joinable());
    stopper.join();
    // The job must end within 5 s of Stop, although the pending pages would take 8 s.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(cut.endedAt - stopAt).count(), 5000);
    // Only the first item is stored; the seven in flight are dropped, not failed.
    EXPECT_EQ(cut.itemIds.size(), 1);
    EXPECT_TRUE(cut.logged("...已停止，本宝贝未保存"));
    EXPECT_EQ(cut.counters.failed, 0) << "what Stop cut short is no failure";
    EXPECT_EQ(App::RunJournal(App::db()).find(cut.runId)->state, "stopped");

    // Routes the same addresses again with no delay, so the resumed run does not wait the 8 s.
    m().serveItems(m_market, every(0));
    const Outcome rest = run(options(m().itemKind, QString(), 4), cut.runId);
    EXPECT_EQ(rest.itemIds.size(), kItems);
    // The item stored before Stop stays the first row after resuming.
    EXPECT_EQ(rest.itemIds.mid(0, 1), cut.itemIds);
    QStringList once = rest.itemIds;
    // removeDuplicates returns how many it removed; 0 means no item was stored twice.
    EXPECT_EQ(once.removeDuplicates(), 0);
    EXPECT_EQ(rest.ending, App::Job::Ending::AllDone);
}

TEST_P(ItemWorkersTest, CommandLineRunKilledWithFourInFlightResumesToTheWholeList)
{
    // The command-line program is expected in a sibling folder of the test binary's directory.
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
    // Each page 600 ms late, leaving time to kill the child while four are in flight.
    const QStringList lines = m().serveItems(m_market, every(600));
    m_folder.write("items.txt", lines.join(u'\n').toUtf8());
    // The same arguments serve the killed run, the one-worker run and the bounds check; only
    // --workers is added or left out.
    const QStringList download{"--program-dir", m_folder.path(), "download", "--market", m().name,
                               QStringLiteral("--") + m().itemFlag, m_folder.file("items.txt"), "--no-browser"};
    // The ItemIDs of the nth shop made, in row order.
    const auto shopRows = [](int nth) {
        const QVariant shop = App::db().scalar("select ShopID from ShopInfo order by id limit 1 offset ?", {nth});
        App::Query q = App::db().query("select ItemID from ItemInfo where ShopID=? order by id", {shop});
        QStringList ids;
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    };

    QProcess p;
    // The child's environment routes its requests to the fake site.
    p.setProcessEnvironment(m_market.childEnvironment());
    p.start(cli, download + QStringList{"--workers", "4"});
    QByteArray out;
    // Reads stdout in steps of up to 1 s until the first success marker appears or the child
    // exits.
    while (!out.contains("....成功!") && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    // The child must still be running when killed; otherwise the message shows how it ended.
    ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString() << howItEnded(p);
    EXPECT_TRUE(out.contains("同时下载 4 个宝贝。")) << out.toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    // Waits for the killed child to be reaped before reading what it left in the database.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList killed = shopRows(0);
    // At least the item whose success was printed was stored before the kill.
    ASSERT_FALSE(killed.isEmpty());

    // The journal keeps the workers: --resume reads four at once again.
    QProcess resumed;
    resumed.setProcessEnvironment(m_market.childEnvironment());
    // No --workers here: the journal must bring back the four workers, which the next check shows.
    resumed.start(cli, {"--program-dir", m_folder.path(), "download", "--resume", "--no-browser"});
    ASSERT_TRUE(resumed.waitForFinished(120000));
    const QString rest = QString::fromUtf8(resumed.readAllStandardOutput());
    EXPECT_EQ(resumed.exitCode(), 0) << rest.toStdString() << howItEnded(resumed);
    EXPECT_TRUE(rest.contains("同时下载 4 个宝贝。")) << rest.toStdString();
    // The speed line is the last line the resumed run prints.
    EXPECT_TRUE(rest.trimmed().split(u'\n').last().contains("下载速度：每分钟")) << rest.toStdString();

    // An uninterrupted run of one worker beside it: the same items, in the same order.
    QProcess whole;
    whole.setProcessEnvironment(m_market.childEnvironment());
    // One worker, since --workers is left out, making a second shop to compare against.
    whole.start(cli, download);
    ASSERT_TRUE(whole.waitForFinished(120000));
    EXPECT_EQ(whole.exitCode(), 0) << howItEnded(whole);
    const QStringList want = shopRows(1);
    EXPECT_EQ(want.size(), kItems);
    // What the killed run stored is a prefix of the whole list in its order.
    EXPECT_EQ(killed, want.mid(0, killed.size())) << out.toStdString();
    // After resuming, the first shop holds the whole list, in the same order.
    EXPECT_EQ(shopRows(0), want);

    // Usage: the count is bounded.
    QProcess bad;
    bad.setProcessEnvironment(m_market.childEnvironment());
    // 17 is one past the allowed range of 1 to 16; the usage error gives exit code 2.
    bad.start(cli, download + QStringList{"--workers", "17"});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("--workers needs a number from 1 to 16"));
}

// No fake site here: the flag must be refused with exit code 2 before anything is fetched.
TEST(ItemWorkersCli, MarketplacesWithoutWorkersRefuseTheFlag)
{
    ProgramFolder folder;
    struct Case {
        QStringList args;
        const char *says;
    };
    // Each case gives a market's own arguments and the text its refusal must contain on stderr.
    const Case cases[] = {
        // Its products each wait and go through the browser, one after another.
        {{"--market", "amazon", "--amazon-site", "jp", "--amazon-item", "https://www.amazon.co.jp/dp/B000000001"},
         "--workers：日本亚马逊每个商品都要先等待，再逐个读取"},
        // The custom sites read ahead with --site-threads.
        {{"--market", "custom", "--site", "aliexpress", "--site-item", "https://www.aliexpress.com/item/1.html"},
         "--workers is no option of the custom-site download"},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli"),
                QStringList{"--program-dir", folder.path(), "download"} + c.args + QStringList{"--workers", "4", "--no-browser"});
        ASSERT_TRUE(p.waitForFinished(30000));
        // The failure message names the arguments of the failing case.
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QString::fromUtf8(c.says))) << c.says;
    }
}

// Test names come from `name` with '-' removed, since gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Markets, ItemWorkersTest, ::testing::ValuesIn(kMarkets),
                         [](const ::testing::TestParamInfo<Market> &i) {
                             return QString::fromLatin1(i.param.name).remove(u'-').toStdString();
                         });

namespace {

class PaiPaiWorkersTest : public WorkersTest {
protected:
    // Entry 2 of kMarkets; its search kind is used only in this fixture.
    PaiPaiWorkersTest() : WorkersTest(kMarkets[2]) {}
};

class Ali1688WorkersTest : public WorkersTest {
protected:
    // Entry 0 of kMarkets.
    Ali1688WorkersTest() : WorkersTest(kMarkets[0]) {}
};

} // namespace

TEST_F(PaiPaiWorkersTest, SearchSkipsRepeatsAndStopsAtItsCountAsOneWorkerDoes)
{
    m().slowFixture(m_market);
    // The search address is given twice, so the second pass meets items already stored in this
    // run.
    DownItemOptions o = options(PaiPai::KindSearch, PaiPaiFixtures::kSearch + "\n" + PaiPaiFixtures::kSearch, 1);
    o.DownItemCount = 2;
    // Clears ItemInfo, stores A3 as if by an earlier job, clears the request record, then runs
    // with the given worker count.
    const auto search = [&](int workers) {
        // A3 was stored by an earlier job; nothing else was.
        App::db().exec("DELETE FROM ItemInfo");
        App::ItemStore(App::db()).append({{"ShopID", "20200101000000000"}, {"ItemID", "A3"}, {"title", "旧的"}});
        m_market.clearRequests();
        o.Workers = workers;
        return run(o);
    };
    const Outcome one = search(1);
    // How often one worker fetched the second search page; four workers must not fetch it more
    // often.
    const int secondPage = m_market.hits("search.paipai.com", "/search?kw=abc&page=2");
    const Outcome four = search(4);
    // The count of 2 stops the run after A1 and A2; A3 was stored earlier.
    EXPECT_EQ(one.itemIds, (QStringList{"A1", "A2"}));
    EXPECT_EQ(four.rows, one.rows);
    EXPECT_EQ(four.counters.attempted, one.counters.attempted);
    EXPECT_TRUE(four.logged(".....已达到设定下载的数量(2)，程序停止!"));
    // Reaching the count does not make four workers read further search pages ahead.
    EXPECT_EQ(m_market.hits("search.paipai.com", "/search?kw=abc&page=2"), secondPage);
    EXPECT_EQ(four.ending, App::Job::Ending::AllDone);

    // Without a count the repeats are skipped as with one worker, and a repeat is never fetched.
    o.DownItemCount = 100000;
    const Outcome allOne = search(1);
    const Outcome allFour = search(4);
    EXPECT_EQ(allFour.rows, allOne.rows);
    EXPECT_EQ(allOne.itemIds, (QStringList{"A1", "A2"}));
    EXPECT_TRUE(allFour.logged("纯棉T恤 白色 ..已经下载过,本次跳过....该宝贝本次已经下载过,自动忽略重复显示的宝贝."));
    EXPECT_TRUE(allFour.logged("帆布鞋 ..已经下载过,本次跳过....该宝贝以前已经下载过,本次不再下载."));
    // The earlier-stored A3 is never fetched, and A1 is fetched once although listed twice.
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A3"), 0);
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A1"), 1);
}

TEST_F(Ali1688WorkersTest, ARestrictedPageGoesToTheBrowserWithTheWorkersHeld)
{
    // The first item answers at once, the others 300 ms late.
    QStringList lines = m().serveItems(m_market, {0, 300, 300, 300, 300, 300, 300, 300});
    // Too short for a real page over HTTP; whole in the browser.
    FakeMarket::Response r = FakeMarket::html(FakeMarket::gbk("<html>亲，访问受限了</html>"));
    r.browserBody = AliFixtures::page(AliFixtures::offerPage(AliFixtures::kOffers[1])).body;
    AliFixtures::serveShop(m_market);
    m_market.route("detail.1688.com", "/offer/5002.html", r);
    const QString restricted = QStringLiteral("https://detail.1688.com/offer/5002.html");
    // The restricted address becomes the second of nine lines.
    lines.insert(1, restricted);

    // While the page is with the browser, no worker starts another item.
    const auto laterItems = [&] {
        int n = 0;
        for (const QString &url : lines.mid(6))
            n += m_market.hits("detail.1688.com", QUrl(url).path());
        return n;
    };
    int atHandOver = -1;
    int afterWait = -1;
    ::Test::ScriptedBrowser browser;
    const auto load = m_market.browserLoader();
    // On the first visit to the restricted page it counts those fetches, holds the browser 1.2 s,
    // and counts again.
    browser.setLoader([&](const QString &url) {
        if (url == restricted && atHandOver < 0) {
            atHandOver = laterItems();
            QThread::msleep(1200);
            afterWait = laterItems();
        }
        return load(url);
    });
    const Outcome four = run(options(m().itemKind, lines.join(u'\n'), 4), 0, {}, &browser);
    EXPECT_TRUE(browser.navigations().contains(restricted));
    // Nine items saved: the eight served plus the restricted one read in the browser.
    EXPECT_EQ(four.counters.saved, kItems + 1);
    ASSERT_EQ(four.itemIds.size(), kItems + 1);
    // The restricted item keeps its place as the second row.
    EXPECT_EQ(four.itemIds[1], "5002");
    // Equal counts mean no later item was started during the 1.2 s hand-over.
    EXPECT_EQ(afterWait, atHandOver);
}

TEST_F(Ali1688WorkersTest, BusyAnswersSlowTheRunDownAndLoseNoItem)
{
    const QStringList lines = m().serveItems(m_market, every(0));
    // Two offers answer "busy" three times in a row: more than one fetch's tries.
    FakeMarket::Response busy = FakeMarket::html("busy", 503);
    for (const char *id : {"5102", "5103"}) {
        const AliFixtures::Offer o{id, "忙", "1.00", "1.00"};
        // The fourth request finally gets the real page; the title differs from the one serveItems
        // used.
        m_market.routeSequence("detail.1688.com", QStringLiteral("/offer/%1.html").arg(QLatin1String(id)),
                               {busy, busy, busy, AliFixtures::page(AliFixtures::offerPage(o))});
    }
    const Outcome four = run(options(m().itemKind, lines.join(u'\n'), 4));
    EXPECT_EQ(four.counters.saved, kItems);
    EXPECT_EQ(four.counters.failed, 0);
    EXPECT_EQ(four.ending, App::Job::Ending::AllDone);
    // The log names the host and the lowered limit of two requests at once.
    EXPECT_TRUE(four.logged("detail.1688.com 网站回答繁忙，放慢下载：同时 2 个请求"));
}

// --- the site downloaders on the same workers: Amazon's US site and 51mytime ---

namespace {

// One site: a list of eight products on one page, their pages answered
// `delays[k]` ms late.
struct Site {
    const char *name;
    const char *market;    // its --market
    const char *listFlag;  // its list flag
    // Looked for within 300 characters after "--workers <N>" in the help text.
    const char *inHelp;    // how the help of --workers names it
    int listKind;
    // The first list gives 5 rows here, because its second product adds a row for its second
    // format.
    int rowsOfFirstFour;   // rows the first four products give
    std::function<QString(FakeMarket &, const QList<int> &delays)> serveList;
    // Built by siteJob, with only the shop type and the job factory set.
    Market job;            // its job (shop type, thread); the rest unused
};

QString amazonList(FakeMarket &m, const QList<int> &delays)
{
    namespace A = AmazonFixtures;
    QString list;
    for (int k = 0; k < kItems; ++k) {
        // Addresses B0000000A1 to B0000000A8 follow k + 1.
        const QString asin = QStringLiteral("B0000000A%1").arg(k + 1);
        const QString title = QString::fromUtf8(kTitles[k]);
        list += A::listEntry(asin, title);
        QString formats;
        // The second product links a second format whose page is answered with the same delay and
        // read on a worker too.
        if (k == 1) {
            // Two formats: the product's own page and its Kindle edition's, read on a worker too.
            const QString kindle = QStringLiteral("B0KINDLEA2");
            formats = A::button("Hardcover", asin, true) + A::button("Kindle Edition", kindle, false);
            m.route(A::kUs, "/dp/" + kindle, late(A::utf8(A::product(kindle, title, "$3.00", 1)), delays.value(k)));
            A::servePictures(m, kindle, 1);
        }
        QString page = A::product(asin, title, QStringLiteral("$%1.50").arg(k + 1), 2, formats);
        // Products six and seven show no ASIN: each takes a time stamp of its own.
        if (k == 5 || k == 6)
            page.remove(QStringLiteral("<input type=\"hidden\" id=\"ASIN\" name=\"ASIN\" value=\"%1\">").arg(asin));
        m.route(A::kUs, "/dp/" + asin, late(A::utf8(page), delays.value(k)));
        A::servePictures(m, asin, 2);
    }
    // All eight entries sit on one list page marked as page 1.
    m.route(A::kUs, "/s?k=workers", A::utf8(QStringLiteral("<html><body><span class=\"pagnCur\">1</span>%1</body></html>").arg(list)));
    return QStringLiteral("https://www.amazon.com/s?k=workers");
}

QString mytimeList(FakeMarket &m, const QList<int> &delays)
{
    namespace M = MyTimeFixtures;
    // Ids 21 to 28, one per title.
    static const char *const ids[] = {"21", "22", "23", "24", "25", "26", "27", "28"};
    // The third item has an empty number.
    static const char *const numbers[] = {"MT021", "MT022", "", "MT024", "MT025", "MT026", "MT027", "MT028"};
    QString entries;
    // One picture response with a JPEG content type serves every item's large image.
    FakeMarket::Response pic = FakeMarket::html(M::jpeg());
    pic.contentType = "image/jpeg";
    for (int k = 0; k < kItems; ++k) {
        const M::Item item{ids[k], kTitles[k], numbers[k], "9", "100"};
        entries += M::entry(item);
        m.route(M::kHost, QStringLiteral("/goods.php?id=%1").arg(QLatin1String(ids[k])), late(M::utf8(M::itemPage(item)), delays.value(k)));
        m.route(M::kHost, QStringLiteral("/images/big/%1.jpg").arg(QLatin1String(ids[k])), pic);
    }
    // The category page wraps the eight entries in the compare form and adds one page of paging.
    m.route(M::kHost, "/category.php?id=8",
            M::utf8(QStringLiteral("<html><body><form name=\"compareForm\" action=\"compare.php\" method=\"post\" "
                                   "onSubmit=\"return compareGoods(this);\">\n%1</form>%2\n"
                                   "<div id=\"ECS_CARTINFO\" class=\"moduleBg\"></div></body></html>")
                        .arg(entries, M::paging(1))));
    return QStringLiteral("http://www.51mytime.com/category.php?id=8");
}

// Every other Market field stays empty or zero; the site tests never call them.
Market siteJob(int shopType, std::function<std::unique_ptr<TDownItemThr>(const DownItemOptions &)> make)
{
    Market m{};
    m.shopType = shopType;
    m.serveFixture = [](FakeMarket &) {};
    m.make = std::move(make);
    return m;
}

// Both entries pass shop type 0 to siteJob; the job factory picks the downloader.
const Site kSites[] = {
    {"amazon", "amazon", "--amazon-list", "amazon's US site", Amazon::KindList, 5, amazonList,
     siteJob(0, [](const DownItemOptions &o) -> std::unique_ptr<TDownItemThr> { return std::make_unique<Amazon::DownloadThread>(o); })},
    {"mytime51", "51mytime", "--mt-category", "51mytime)", MyTime::KindCategory, 4, mytimeList,
     siteJob(0, [](const DownItemOptions &o) -> std::unique_ptr<TDownItemThr> { return std::make_unique<MyTime::DownloadThread>(o); })},
};

class SiteWorkersTest : public WorkersTest, public ::testing::WithParamInterface<Site> {
protected:
    SiteWorkersTest() : WorkersTest(GetParam().job) {}
    // The current Site, whose `job` was given to WorkersTest.
    const Site &site() const { return GetParam(); }
};

// The rows with their time-stamp ids (and the picture names made of them) masked.
QStringList stampless(const Outcome &o)
{
    // Any run of 17 digits, such as the shop id 20200101000000000 used above, becomes "<stamp>",
    // so rows from different runs can be compared.
    static const QRegularExpression stamp(QStringLiteral("\\d{17}"));
    QStringList rows = o.rows;
    for (QString &r : rows)
        r.replace(stamp, QStringLiteral("<stamp>"));
    return rows;
}

} // namespace

TEST_P(SiteWorkersTest, FourWorkersGiveTheRowsOfOneInListOrder)
{
    const QString list = site().serveList(m_market, every(300));
    const Outcome one = run(options(site().listKind, list, 1));
    const Outcome four = run(options(site().listKind, list, 4));

    // At least eight rows, since the second format can add one more.
    ASSERT_GE(one.rows.size(), kItems);
    EXPECT_EQ(stampless(four), stampless(one));
    EXPECT_EQ(four.counters.saved, one.counters.saved);
    EXPECT_EQ(four.counters.failed, 0);
    EXPECT_EQ(four.ending, App::Job::Ending::AllDone);
    // Time-stamp ids never meet, however quickly the products read ahead are saved.
    QStringList ids = four.itemIds;
    // No two rows share an item id, however close in time products read ahead are saved.
    EXPECT_EQ(ids.removeDuplicates(), 0);
    EXPECT_TRUE(four.logged("同时下载 4 个宝贝。"));
    EXPECT_FALSE(one.logged("同时下载")) << "one worker is today's run";
    EXPECT_FALSE(one.logged("下载速度："));
    EXPECT_EQ(one.inFlight, 1);
    EXPECT_GE(four.inFlight, 2);
}

TEST_P(SiteWorkersTest, StopKeepsWhatWasReadWholeUpToTheCutAndResumeFinishes)
{
    const QString list = site().serveList(m_market, every(0));
    const Outcome whole = run(options(site().listKind, list, 1));

    // The fifth product is slow: when Stop comes the workers hold the second
    // to fourth read whole, the fifth in flight and the ones after it read.
    QList<int> delays = every(100);
    delays[0] = 0;
    delays[4] = 6000;
    site().serveList(m_market, delays);
    bool stopped = false;
    // Only the first pause acts: it holds the job's thread 1 s, then stops the job.
    const Outcome cut = run(options(site().listKind, list, 4), 0, [&stopped](TDownItemThr &job) {
        if (stopped)
            return;
        QThread::msleep(1000);
        stopped = true;
        job.stop();
    });
    // The cut keeps exactly the rows of the first four products (five rows when a second format
    // adds one).
    EXPECT_EQ(stampless(cut), stampless(whole).mid(0, site().rowsOfFirstFour));
    EXPECT_EQ(cut.counters.failed, 0) << "what Stop cut short is no failure";
    EXPECT_EQ(App::RunJournal(App::db()).find(cut.runId)->state, "stopped");

    // Routes the pages again without delay, so the resumed run finishes quickly.
    site().serveList(m_market, every(0));
    // The journal keeps the run's workers, whatever the continuing side asks.
    const Outcome rest = run(options(site().listKind, QString(), 1), cut.runId);
    // Masked rows must match the uninterrupted one-worker run.
    EXPECT_EQ(stampless(rest), stampless(whole)) << "the run's shop holds every product once, in list order";
    EXPECT_EQ(rest.ending, App::Job::Ending::AllDone);
    EXPECT_TRUE(rest.logged("同时下载 4 个宝贝。"));
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteWorkersTest, ::testing::ValuesIn(kSites),
                         [](const ::testing::TestParamInfo<Site> &i) { return std::string(i.param.name); });

TEST_P(SiteWorkersTest, TheCommandLineTakesTheWorkerFlags)
{
    const QString list = site().serveList(m_market, every(0));
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
    QProcess p;
    p.setProcessEnvironment(m_market.childEnvironment());
    // Three workers, at most two requests per host, and no spacing between requests.
    p.start(cli, {"--program-dir", m_folder.path(), "download", "--market", site().market, site().listFlag, list, "--workers", "3",
                  "--host-limit", "2", "--host-spacing", "0", "--no-browser"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("同时下载 3 个宝贝。")) << out.toStdString();
    // The speed line is the last line printed.
    EXPECT_TRUE(out.trimmed().split(u'\n').last().contains("下载速度：每分钟")) << out.toStdString();

    QProcess help;
    // Help is asked for without --program-dir.
    help.start(cli, {"download", "--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    // The help's lines are wrapped: read it as one line.
    const QString text = QString::fromUtf8(help.readAllStandardOutput()).simplified();
    const qsizetype at = text.indexOf(QStringLiteral("--workers <N>"));
    ASSERT_GE(at, 0);
    // The site's text must appear within the 300 characters that follow the flag.
    EXPECT_TRUE(text.mid(at, 300).contains(QString::fromLatin1(site().inHelp))) << text.mid(at, 300).toStdString();
}
