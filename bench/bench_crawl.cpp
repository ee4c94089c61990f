// Copying a fake shop of 2,000 items (20 list pages of 100, 5 pictures per
// item, no pause) over loopback, next to the curl command-line tool fetching
// the same pages and pictures one after another. The marketplace runs in a
// child process (this program with --serve) so that CPU time and peak memory
// are the crawler's own.
#include "../tests/download/taobao/ShopFixtures.h"
#include "CrawlBench.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/ReadShop.h"
#include "web/HostGate.h"
#include "web/NetSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>
#include <optional>
#include <thread>
#include <unordered_map>

#include <httplib.h>
#include "support/TestCa.h"

namespace {

// BENCH_PAGES: a smaller shop (pages of 100 items) for the slow variants.
const int kPages = qEnvironmentVariableIsSet("BENCH_PAGES") ? qMax(1, qEnvironmentVariableIntValue("BENCH_PAGES")) : 20;
// Each list page holds this many items, so at the default of 20 pages the shop has 2,000 items and
// 10,000 pictures.
constexpr int kPerPage = 100;
// The item pages, allAddresses and the table's picture answers all use this count, so they stay in
// step.
constexpr int kPictures = 5;
// The trailing slash matters because allAddresses appends each category target after dropping that
// target's own leading slash.
const QString kShop = QStringLiteral("https://shop778899.taobao.com/");
const QString kHost = QStringLiteral("shop778899.taobao.com");

// Ids stay unique while kPerPage is below 1,000: page 3, item 7 gives 5000000 + 3000 + 7 =
// 5003007.
QString itemId(int page, int n) { return QString::number(5000000 + page * 1000 + n); }

QString entry(const QString &id)
{
    // The id fills the data attribute, the item link and the lazy-loaded picture address alike.
    return QStringLiteral("<dl class=\"item \" data-id=\"%1\"><dt class=\"photo\"><a href=\"//item.taobao.com/item.htm?id=%1\" "
                          "target=\"_blank\"><img alt=\"宝贝 %1 连衣裙\" data-ks-lazyload=\"//img.alicdn.com/bao/uploaded/i1/%1_1.jpg_240x240.jpg\" />"
                          "</a></dt><dd class=\"detail\"><span class=\"c-price\">99.00 </span></dd></dl>\n")
        .arg(id);
}

QString listPage(int page)
{
    // The page-info span carries this page and the page count, for example 4/20.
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
    // The addresses for curl, built from the same targets as the table: with 20 pages that is 1 +
    // 20 × (1 + 100 × (1 + 5)) = 12,021 URLs, with the home page first.
    QStringList urls{kShop};
    for (int p = 1; p <= kPages; ++p) {
        // Table targets begin with a slash, and kShop already ends with one, so mid(1) drops the
        // duplicate.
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

Bench::Crawl::Table table()
{
    Bench::Crawl::Table t;
    QString home = ShopFixtures::text(QStringLiteral("shop_home.htm"));
    // Every 123456 in the fixture home page becomes 778899, the number in kShop.
    home.replace(QLatin1String("123456"), QLatin1String("778899"));
    t.put(QStringLiteral("/"), Test::FakeMarket::gbk(home));
    // One 400×400 JPEG answers every picture target, and put stores its own copy for each target.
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

// BENCH_WORKERS: items fetched at once (with BENCH_DELAY_MS and
// BENCH_BUSY_PERCENT on the server's side, see CrawlBench.h).
void BM_CrawlShop(benchmark::State &state)
{
    std::optional<QTemporaryDir> folder;
    for (auto _ : state) {
        state.PauseTiming();
        Bench::Crawl::freshProgramFolder(folder);
        Taobao::DownloadOptions o;
        o.ShopURL = kShop;
        // These folders are taken after freshProgramFolder has set this run's app path.
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.IERetryWhenException = false;
        o.DownloadWirelessDesc = false;
        o.OnlyTitleAndURL = qEnvironmentVariableIsSet("BENCH_ONLY_TITLE");
        o.DoNotDownPic = qEnvironmentVariableIsSet("BENCH_NO_PIC");
        // An unset BENCH_WORKERS reads as 0, so the floor of 1 makes one worker the default.
        o.Workers = qMax(1, qEnvironmentVariableIntValue("BENCH_WORKERS"));
        // The picture pool keeps its own worker count unless BENCH_PIC_WORKERS is set.
        if (qEnvironmentVariableIsSet("BENCH_PIC_WORKERS"))
            Taobao::PicturePool::instance().setWorkerCount(qEnvironmentVariableIntValue("BENCH_PIC_WORKERS"));
        state.ResumeTiming();

        // CPU time is read after ResumeTiming, so countRun's cpu_s leaves out the folder setup.
        const double cpu0 = Bench::Crawl::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Taobao::TReadShop job(o);
        std::atomic_int slowDowns{0};
        // The lambda has no context object, so it runs on whichever thread emits logLine. The
        // atomic keeps the count whole if more than one thread emits. It counts log lines
        // containing the given marker text.
        QObject::connect(&job, &App::Job::logLine, [&slowDowns](const QString &l) {
            if (l.contains(QStringLiteral("放慢下载")))
                ++slowDowns;
        });
        job.runHere();
        // This holds the measurement open until the picture pool is idle, so pictures still in
        // flight are timed and counted.
        Taobao::PicturePool::instance().waitForIdle();
        const auto c = job.counters();
        // FDownloadCount becomes items and FFailCount becomes failed. items_per_s divides the
        // saved items by this wall time.
        Bench::Crawl::countRun(state, c.FDownloadCount, c.FFailCount, wall.elapsed() / 1000.0, cpu0);
        state.counters["slow_downs"] = slowDowns.load();
        state.PauseTiming();
        folder.reset();   // removing 10,000 files is not part of the crawl
        state.ResumeTiming();
    }
}

void BM_CurlSequential(benchmark::State &state)
{
    Bench::Crawl::curlSequential(state, allAddresses());
}

} // namespace

// Real time is reported because a main-thread CPU clock would miss work done elsewhere.
// Iterations(1) makes the benchmark a single crawl.
BENCHMARK(BM_CrawlShop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    // The table is built only in the --serve child. The parent starts that child and runs the
    // benchmarks.
    return Bench::Crawl::main(argc, argv, table);
}
