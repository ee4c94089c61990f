// The main window's memory while a download runs inside it, on the million-
// item folder of gen_million: the 100,000-item shop is shown, then a fake
// shop of 2,000 items (5 pictures each) is copied over loopback by the
// download job on its own thread, the window's event loop running meanwhile.
// The peak resident memory of the whole process is the figure. The copied
// shop is deleted again afterwards.
#include "ProcessMemory.h"
#include "../tests/download/taobao/ShopFixtures.h"
#include "CrawlBench.h"
#include "Million.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemListModel.h"
#include "app/ShopStore.h"
#include "app/ShopTreeModel.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/ReadShop.h"
#include "web/HostGate.h"
#include "web/NetSettings.h"
#include "window/FmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <iostream>

#include <httplib.h>
#include "support/TestCa.h"

namespace {

// BENCH_PAGES: a smaller shop (pages of 100 items) for the slow variants.
const int kPages = qEnvironmentVariableIsSet("BENCH_PAGES") ? qMax(1, qEnvironmentVariableIntValue("BENCH_PAGES")) : 20;
// List pages hold 100 entries each. With the default 20 pages the copied shop has 2,000 items and
// 10,000 pictures, and BENCH_PAGES=3 cuts it to 300 items.
constexpr int kPerPage = 100;
constexpr int kPictures = 5;
const QString kShop = QStringLiteral("https://shop778899.taobao.com/");
const QString kHost = QStringLiteral("shop778899.taobao.com");

// Builds the item id from page and position: page 3, entry 7 gives 5003007. Ids stay distinct as
// long as kPerPage stays below 1,000.
QString itemId(int page, int n) { return QString::number(5000000 + page * 1000 + n); }

QString entry(const QString &id)
{
    // One list entry. Its link carries the id, so it leads to the "/item.htm?id=" target that
    // table() serves.
    return QStringLiteral("<dl class=\"item \" data-id=\"%1\"><dt class=\"photo\"><a href=\"//item.taobao.com/item.htm?id=%1\" "
                          "target=\"_blank\"><img alt=\"宝贝 %1 连衣裙\" data-ks-lazyload=\"//img.alicdn.com/bao/uploaded/i1/%1_1.jpg_240x240.jpg\" />"
                          "</a></dt><dd class=\"detail\"><span class=\"c-price\">99.00 </span></dd></dl>\n")
        .arg(id);
}

QString listPage(int page)
{
    // The page-info span reads "page/total", for example "3/20", so the reader learns how many
    // list pages follow.
    QString html = QStringLiteral("<html><head><title>基准店铺--淘宝网</title></head><body>"
                                  "<div class=\"page-top page-mini\"><span class=\"page-info\">%1/%2</span><span class=\"page-start\"></span></div>"
                                  "<div class=\"shop-filter\">\n")
                       .arg(page).arg(kPages);
    for (int n = 0; n < kPerPage; ++n)
        html += entry(itemId(page, n));
    html += QStringLiteral("<span class=\"page-skip\"></span></div></body></html>");
    return html;
}

QStringList allAddresses()
{
    QStringList urls{kShop};
    for (int p = 1; p <= kPages; ++p) {
        urls << kShop + ShopFixtures::categoryTarget(p).mid(1);
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = itemId(p, n);
            urls << QStringLiteral("http://item.taobao.com/item.htm?id=") + id;
            for (int k = 1; k <= kPictures; ++k)
                urls << QStringLiteral("http://img.alicdn.com/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(k);
        }
    }
    return urls;
}

// Maps each request target (path plus query) to the body the fake marketplace serves. Pages are
// GBK-encoded, and every picture address gets the same 400x400 JPEG bytes.
Bench::Crawl::Table table()
{
    Bench::Crawl::Table t;
    QString home = ShopFixtures::text(QStringLiteral("shop_home.htm"));
    // Replaces the fixture's shop number with the one in kShop, so the home page names the shop
    // being copied.
    home.replace(QLatin1String("123456"), QLatin1String("778899"));
    t.put(QStringLiteral("/"), Test::FakeMarket::gbk(home));
    const QByteArray jpeg = ShopFixtures::picture(400, 400, "JPG");
    for (int p = 1; p <= kPages; ++p) {
        t.put(ShopFixtures::categoryTarget(p), Test::FakeMarket::padded(Test::FakeMarket::gbk(listPage(p))));
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = itemId(p, n);
            t.put(QStringLiteral("/item.htm?id=") + id,
                  Test::FakeMarket::gbk(ShopFixtures::itemPage(id, "宝贝 " + id, "99.00", kPictures)));
            for (int k = 1; k <= kPictures; ++k)
                t.put(QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(k), jpeg, "image/jpeg");
        }
    }
    return t;
}

void BM_GuiMemoryWhileDownloading(benchmark::State &state)
{
    // Points the program folder and the database at the million-item folder before App::db() is
    // first used.
    App::setAppPath(Million::folder());
    App::Database::setProgramFile(Million::folder() + QStringLiteral("/qzData.dat"));
    // Fewer stored shops than Million::kShops means gen_million has not run here, so the benchmark
    // skips instead of measuring an almost empty window.
    if (App::ShopStore(App::db()).list().size() < Million::kShops) {
        state.SkipWithError("no generated database: run gen_million first");
        return;
    }
    ::Window::TFmMain w;
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QTreeView *tree = w.shopTree();
    // Clicking the centre of the first tree row selects that shop, so the item list loads it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(0, 0)).center());
    // The forced repaint draws the visible rows now, so the baseline below includes them.
    w.itemList()->viewport()->repaint();
    // Resident memory with the shop shown and no download yet; it is reported as shown_MB.
    const double shown = Bench::residentMegabytes();
    // Shop ids present before the download. Any id missing from this set afterwards belongs to the
    // copied shop.
    QSet<QString> before;
    for (const App::TShop &s : App::ShopStore(App::db()).list())
        before.insert(s.ShopID);
    double highest = 0;
    int saved = 0;
    for (auto _ : state) {
        Taobao::DownloadOptions o;
        o.ShopURL = kShop;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.IERetryWhenException = false;
        o.DownloadWirelessDesc = false;
        // The job lives on the heap and start() runs it on its own thread. The main thread only
        // polls, so the window keeps handling events.
        auto *job = new Taobao::TReadShop(o);
        job->start();
        while (!job->isFinished()) {
            // qWait runs the event loop for 50 ms between samples, so highest is the largest value
            // seen at 50 ms steps.
            QTest::qWait(50);
            highest = std::max(highest, Bench::residentMegabytes());
        }
        // isFinished alone does not join the thread, so wait() does that. Then waitForIdle lets
        // the picture downloads end before the last sample.
        job->wait();
        Taobao::PicturePool::instance().waitForIdle();
        highest = std::max(highest, Bench::residentMegabytes());
        // The count is read before the job is deleted.
        saved = job->counters().FDownloadCount;
        delete job;
    }
    // The copied shop goes again, with its pictures.
    for (const App::TShop &s : App::ShopStore(App::db()).list())
        if (!before.contains(s.ShopID)) {
            // Deleting the shop's rows leaves its data and log folders behind, so both are removed
            // explicitly.
            App::ShopTreeModel::deleteShop(App::db(), s.ShopID);
            QDir(App::shopDataDir(s.ShopID)).removeRecursively();
            QDir(App::shopLogDir(s.ShopID)).removeRecursively();
        }
    state.counters["items"] = saved;
    state.counters["shown_MB"] = shown;
    state.counters["highest_MB"] = highest;
    // peak_MB comes from Bench::Crawl::peakMb(), the process peak, while highest_MB holds only the
    // values sampled above.
    state.counters["peak_MB"] = Bench::Crawl::peakMb();
}
// One iteration in seconds, measured as real time, because the work happens on other threads and
// in the event loop.
BENCHMARK(BM_GuiMemoryWhileDownloading)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Started with --serve, the same executable becomes the fake marketplace and serves table().
    // Otherwise it spawns itself in that role.
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return Bench::Crawl::serve(table());
    }
    // Must be set before QApplication is created, so the window opens without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Web::ProcessHostGate hostGate;
    App::PicturePool pictures;
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    // Waits up to 60 s for the child's first output. Building the table and starting the servers
    // happen before it.
    if (!server.waitForReadyRead(60000)) {
        std::cerr << "fake marketplace did not start\n";
        return 1;
    }
    // The child prints two lines in a fixed order: first the connect-to mapping, then the CA file.
    // Each loop waits until a whole line is there.
    while (!server.canReadLine())
        server.waitForReadyRead(1000);
    Bench::Crawl::net().connectTo = Web::parseConnectTo(QString::fromUtf8(server.readLine()).trimmed());
    while (!server.canReadLine())
        server.waitForReadyRead(1000);
    Bench::Crawl::net().caFile = QString::fromUtf8(server.readLine()).trimmed();
    // Network settings are installed before any benchmark runs, so the job's requests go to the
    // child.
    Web::setNetSettings(Bench::Crawl::net());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the child's standard input and waits up to 10 s for it to exit.
    server.closeWriteChannel();
    server.waitForFinished(10000);
    return 0;
}
