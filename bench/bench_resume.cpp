// Continuing a fake shop of 10,000 items (100 list pages of 100) whose run
// was stopped after 9,000: the shop row already holds those, the journal says
// 90 pages were read through. Counts the requests the resumed run makes at the
// marketplace (expected: the shop page, 10 list pages, 1,000 item pages and
// their descriptions) and the time from its start to its first request and to
// its first item request. KARVELO_BENCH_ITEMS scales the shop (a multiple of 100).
#include "../tests/download/taobao/ShopFixtures.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/Records.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/taobao/ReadShop.h"
#include "download/taobao/RunOptions.h"
#include "web/HostGate.h"
#include "web/NetSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <unordered_map>

#include <httplib.h>
#include "support/TestCa.h"

namespace {

constexpr int kPerPage = 100;
const QString kShop = QStringLiteral("https://shop778899.taobao.com/");

// Rounds down to a multiple of 100 and uses 10,000 when the value is unset or below 100. For
// example, 2,550 gives 2,500 items on 25 pages.
int itemCount()
{
    const int n = qEnvironmentVariableIntValue("KARVELO_BENCH_ITEMS");
    return n >= kPerPage ? n / kPerPage * kPerPage : 10000;
}
int pageCount() { return itemCount() / kPerPage; }
// Page 12, entry 34 gives 5012034. Market's handler turns an id back into its page with the same
// formula.
QString itemId(int page, int n) { return QString::number(5000000 + page * 1000 + n); }

QString listPage(int page)
{
    QString html = QStringLiteral("<html><head><title>基准店铺--淘宝网</title></head><body>"
                                  "<div class=\"page-top page-mini\"><span class=\"page-info\">%1/%2</span><span class=\"page-start\"></span></div>"
                                  "<div class=\"shop-filter\">\n")
                       .arg(page).arg(pageCount());
    for (int n = 0; n < kPerPage; ++n)
        html += QStringLiteral("<dl class=\"item \" data-id=\"%1\"><dt class=\"photo\"><a href=\"//item.taobao.com/item.htm?id=%1\" "
                               "target=\"_blank\"><img alt=\"宝贝 %1\" data-ks-lazyload=\"//img.alicdn.com/bao/uploaded/i1/%1_1.jpg_240x240.jpg\" />"
                               "</a></dt><dd class=\"detail\"><span class=\"c-price\">99.00 </span></dd></dl>\n")
                    .arg(itemId(page, n));
    html += QStringLiteral("<span class=\"page-skip\"></span></div></body></html>");
    return html;
}

// The marketplace: HTTP and HTTPS (test CA) servers in this process, counting
// requests and noting when the first one came.
struct Market {
    // Request target (path plus query) to response body. It is filled before the servers listen,
    // and handler threads only read it.
    std::unordered_map<std::string, std::string> table;
    httplib::Server http;
    std::unique_ptr<httplib::SSLServer> https;
    std::thread t1, t2;
    std::atomic<int> requests{0};
    std::atomic<int> oldItemRequests{0};   // item pages of the 9,000 already saved
    std::atomic<qint64> firstNs{0}, firstItemNs{0};
    // Set by seedStoppedRun; it marks which item pages count as already saved.
    int oldItems = 0;

    // Monotonic nanoseconds, comparable with the t0 taken in BM_ResumeShop.
    static qint64 nowNs() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

    Web::NetSettings start()
    {
        QString home = ShopFixtures::text(QStringLiteral("shop_home.htm"));
        // Gives the home page the shop number from kShop.
        home.replace(QLatin1String("123456"), QLatin1String("778899"));
        table["/"] = Test::FakeMarket::gbk(home).toStdString();
        for (int p = 1; p <= pageCount(); ++p) {
            table[ShopFixtures::categoryTarget(p).toStdString()] =
                Test::FakeMarket::padded(Test::FakeMarket::gbk(listPage(p))).toStdString();
            for (int n = 0; n < kPerPage; ++n) {
                const QString id = itemId(p, n);
                table[(QStringLiteral("/item.htm?id=") + id).toStdString()] =
                    Test::FakeMarket::gbk(ShopFixtures::itemPage(id, "宝贝 " + id, "99.00", 1)).toStdString();
            }
        }
        const Test::TestCa &ca = Test::testCa();
        // The HTTPS server uses the test CA's server certificate and key. Clients trust it through
        // the caFile returned below.
        https = std::make_unique<httplib::SSLServer>(ca.serverCertFile.toLocal8Bit().constData(),
                                                     ca.serverKeyFile.toLocal8Bit().constData());
        // Both servers get the same handler, so counts and first times cover HTTP and HTTPS
        // together.
        for (httplib::Server *srv : {&http, static_cast<httplib::Server *>(https.get())}) {
            srv->set_tcp_nodelay(true);
            srv->Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
                const qint64 t = nowNs();
                qint64 none = 0;
                // The swap succeeds only while the value is still 0, so just the earliest request
                // stores its time. The same applies to firstItemNs below.
                firstNs.compare_exchange_strong(none, t);
                ++requests;
                if (req.path == "/item.htm") {
                    none = 0;
                    firstItemNs.compare_exchange_strong(none, t);
                    const QString id = QString::fromStdString(req.get_param_value("id"));
                    // Recovers the page from the id: 5012034 gives 12. With 10,000 items, oldItems
                    // is 9,000 and pages 1 to 90 count as old.
                    const int page = (id.toInt() - 5000000) / 1000;
                    if (page <= oldItems / kPerPage)
                        ++oldItemRequests;
                }
                const auto it = table.find(req.target);
                // Any target not in the table gets 404.
                if (it == table.end()) {
                    res.status = 404;
                    return;
                }
                res.set_content(it->second, "application/octet-stream");
            });
        }
        // Each server takes a free loopback port. Nothing here depends on fixed port numbers.
        const int httpPort = http.bind_to_any_port("127.0.0.1");
        const int httpsPort = https->bind_to_any_port("127.0.0.1");
        t1 = std::thread([this] { http.listen_after_bind(); });
        t2 = std::thread([this] { https->listen_after_bind(); });
        // Waits until both servers accept connections, so the first request cannot be refused.
        while (!http.is_running() || !https->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Web::NetSettings net;
        // Sends requests on ports 80 and 443 to the two local ports.
        net.connectTo = Web::parseConnectTo(QStringLiteral(":80:127.0.0.1:%1;:443:127.0.0.1:%2").arg(httpPort).arg(httpsPort));
        net.caFile = ca.caCertFile;
        return net;
    }
    void stop()
    {
        // stop() makes the blocking listen calls return, so the joins below can finish.
        http.stop();
        https->stop();
        t1.join();
        t2.join();
    }
};

// Set in main before any benchmark runs, and read by seedStoppedRun and BM_ResumeShop.
Market *g_market = nullptr;

// A shop row with the first 90 % of the items and a stopped run that read their pages.
qint64 seedStoppedRun(Taobao::DownloadOptions &o)
{
    App::NewShop s;
    s.ShopName = QStringLiteral("基准店铺");
    s.ShopURL = kShop;
    const App::TShop shop = App::ShopStore(App::db()).create(s);
    App::ItemStore items(App::db());
    // 90 % of the pages, rounded down: 100 pages give 90, 15 pages give 13.
    const int oldPages = pageCount() * 9 / 10;
    {
        // All old items go in one transaction.
        App::Transaction tx(App::db());
        for (int p = 1; p <= oldPages; ++p)
            for (int n = 0; n < kPerPage; ++n)
                items.append({{QStringLiteral("ShopID"), shop.ShopID}, {QStringLiteral("ItemID"), itemId(p, n)},
                              {QStringLiteral("title"), QStringLiteral("宝贝 ") + itemId(p, n)},
                              {QStringLiteral("price"), 99.0}});
        tx.commit();
    }
    App::RunJournal journal(App::db());
    // The journal entry records the same options the resumed job uses, so the resume matches this
    // run.
    const qint64 run = journal.begin(Taobao::runKind(o), Taobao::runAddresses(o), Taobao::optionsToJson(o));
    journal.setShop(run, shop.ShopID);
    // Records the old pages as read and their items as saved, then closes the run as stopped,
    // which gives setResume something to continue.
    journal.pageDone(run, oldPages);
    journal.setItems(run, oldPages * kPerPage, 0, {});
    journal.finish(run, App::RunState::Stopped);
    // The handler uses this to count requests for items saved before the stop.
    g_market->oldItems = oldPages * kPerPage;
    return run;
}

void BM_ResumeShop(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new temporary folder and database each iteration. Seeding therefore always starts from
        // an empty shop list, and both are removed when the iteration ends.
        QTemporaryDir dir;
        App::setAppPath(dir.path());
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
        App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
        Taobao::DownloadOptions o;
        o.ShopURL = kShop;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.IERetryWhenException = false;
        o.DownloadWirelessDesc = false;
        // Pictures are off, so the counted requests are pages only.
        o.DoNotDownPic = true;
        const qint64 run = seedStoppedRun(o);
        // Counters are reset after seeding and before timing resumes, so they cover only the
        // resumed run.
        g_market->requests = 0;
        g_market->oldItemRequests = 0;
        g_market->firstNs = 0;
        g_market->firstItemNs = 0;
        state.ResumeTiming();

        const qint64 t0 = Market::nowNs();
        Taobao::TReadShop job(o);
        // setResume comes before runHere, which runs the job on this thread and returns when it
        // ends.
        job.setResume(run);
        job.runHere();
        const double seconds = double(Market::nowNs() - t0) / 1e9;
        const auto c = job.counters();
        state.counters["items_now"] = c.FDownloadCount;
        state.counters["failed"] = c.FFailCount;
        state.counters["requests"] = g_market->requests.load();
        state.counters["old_item_requests"] = g_market->oldItemRequests.load();
        // Both delays are measured from t0, which is taken before the job is constructed.
        state.counters["first_request_s"] = double(g_market->firstNs.load() - t0) / 1e9;
        state.counters["first_item_request_s"] = double(g_market->firstItemNs.load() - t0) / 1e9;
        state.counters["wall_s"] = seconds;
    }
}

} // namespace

// One iteration in seconds, measured as real time.
BENCHMARK(BM_ResumeShop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    // Set before the QGuiApplication is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Web::ProcessHostGate hostGate;
    App::PicturePool pictures;
    Market market;
    g_market = &market;
    // The market starts and its settings are installed before any benchmark runs.
    Web::setNetSettings(market.start());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops both servers and joins their threads before the market is destroyed at the end of
    // main.
    market.stop();
    return 0;
}
