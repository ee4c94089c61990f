// Copying a fake shop of 2,000 items (20 list pages of 100, 5 pictures per
// item, no pause) over loopback, next to the curl command-line tool fetching
// the same pages and pictures one after another. The marketplace runs in a
// child process (this program with --serve) so that CPU time and peak memory
// are the crawler's own.
#include "../tests/download/taobao/ShopFixtures.h"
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

constexpr int kPages = 20;
constexpr int kPerPage = 100;
constexpr int kPictures = 5;
const QString kShop = QStringLiteral("https://shop778899.taobao.com/");
const QString kHost = QStringLiteral("shop778899.taobao.com");

QString itemId(int page, int n) { return QString::number(5000000 + page * 1000 + n); }

QString entry(const QString &id)
{
    return QStringLiteral("<dl class=\"item \" data-id=\"%1\"><dt class=\"photo\"><a href=\"//item.taobao.com/item.htm?id=%1\" "
                          "target=\"_blank\"><img alt=\"宝贝 %1 连衣裙\" data-ks-lazyload=\"//img.alicdn.com/bao/uploaded/i1/%1_1.jpg_240x240.jpg\" />"
                          "</a></dt><dd class=\"detail\"><span class=\"c-price\">99.00 </span></dd></dl>\n")
        .arg(id);
}

QString listPage(int page)
{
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

// The marketplace for the benchmark: plain cpp-httplib servers (HTTP and
// HTTPS with the test CA) with TCP_NODELAY and enough worker threads for the
// keep-alive connections, answering from a table of targets.
int serve()
{
    // Not a text type: the server would spend the shared CPU brotli-compressing
    // every page for our client while curl asks for no compression.
    const char *kPageType = "application/octet-stream";
    std::unordered_map<std::string, std::pair<std::string, std::string>> table;   // target -> type, body
    auto put = [&](const QString &target, const QByteArray &body, const char *type) {
        table[target.toStdString()] = {type, body.toStdString()};
    };
    QString home = ShopFixtures::text(QStringLiteral("shop_home.htm"));
    home.replace(QLatin1String("123456"), QLatin1String("778899"));
    put(QStringLiteral("/"), Test::FakeMarket::gbk(home), kPageType);
    const QByteArray jpeg = ShopFixtures::picture(400, 400, "JPG");
    for (int p = 1; p <= kPages; ++p) {
        put(ShopFixtures::categoryTarget(p), Test::FakeMarket::padded(Test::FakeMarket::gbk(listPage(p))), kPageType);
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = itemId(p, n);
            put(QStringLiteral("/item.htm?id=") + id,
                Test::FakeMarket::gbk(ShopFixtures::itemPage(id, "宝贝 " + id, "99.00", kPictures)), kPageType);
            for (int k = 1; k <= kPictures; ++k)
                put(QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(k), jpeg, "image/jpeg");
        }
    }
    const Test::TestCa &ca = Test::testCa();
    httplib::Server http;
    httplib::SSLServer https(ca.serverCertFile.toLocal8Bit().constData(), ca.serverKeyFile.toLocal8Bit().constData());
    for (httplib::Server *srv : {static_cast<httplib::Server *>(&http), static_cast<httplib::Server *>(&https)}) {
        srv->set_tcp_nodelay(true);
        srv->set_keep_alive_max_count(100000);
        srv->new_task_queue = [] { return new httplib::ThreadPool(48); };
        srv->Get(".*", [&table](const httplib::Request &req, httplib::Response &res) {
            const auto it = table.find(req.target);
            if (it == table.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second.second, it->second.first.c_str());
        });
    }
    const int httpPort = http.bind_to_any_port("127.0.0.1");
    const int httpsPort = https.bind_to_any_port("127.0.0.1");
    std::thread t1([&] { http.listen_after_bind(); });
    std::thread t2([&] { https.listen_after_bind(); });
    while (!http.is_running() || !https.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::cout << ":80:127.0.0.1:" << httpPort << ";:443:127.0.0.1:" << httpsPort << '\n'
              << ca.caCertFile.toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);   // until the parent closes our input
    http.stop();
    https.stop();
    t1.join();
    t2.join();
    return 0;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

Web::NetSettings g_net;

void BM_CrawlShop(benchmark::State &state)
{
    std::optional<QTemporaryDir> folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.emplace();
        QTemporaryDir &dir = *folder;
        App::setAppPath(dir.path());
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
        App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
        Taobao::DownloadOptions o;
        o.ShopURL = kShop;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.IERetryWhenException = false;
        o.DownloadWirelessDesc = false;
        o.OnlyTitleAndURL = qEnvironmentVariableIsSet("BENCH_ONLY_TITLE");
        o.DoNotDownPic = qEnvironmentVariableIsSet("BENCH_NO_PIC");
        if (qEnvironmentVariableIsSet("BENCH_PIC_WORKERS"))
            Taobao::PicturePool::instance().setWorkerCount(qEnvironmentVariableIntValue("BENCH_PIC_WORKERS"));
        state.ResumeTiming();

        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Taobao::TReadShop job(o);
        job.runHere();
        Taobao::PicturePool::instance().waitForIdle();
        const double seconds = wall.elapsed() / 1000.0;
        const auto c = job.counters();
        state.counters["items"] = c.FDownloadCount;
        state.counters["failed"] = c.FFailCount;
        state.counters["items_per_s"] = c.FDownloadCount / seconds;
        state.counters["cpu_s"] = cpuSeconds() - cpu0;
        state.counters["peak_MB"] = peakMb();
        state.counters["wall_s"] = seconds;
        state.PauseTiming();
        folder.reset();   // removing 10,000 files is not part of the crawl
        state.ResumeTiming();
    }
}

void BM_CurlSequential(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile cfg(dir.filePath(QStringLiteral("urls.cfg")));
    cfg.open(QIODevice::WriteOnly);
    // Every answer goes to its own file, as the crawl stores every picture.
    int n = 0;
    for (const QString &u : allAddresses())
        cfg.write("url = \"" + u.toUtf8() + "\"\noutput = \"" + dir.filePath(QString::number(++n)).toUtf8() + "\"\n");
    cfg.close();
    QStringList args{"-s", "-K", cfg.fileName(), "--cacert", g_net.caFile};
    for (const QString &c : g_net.connectTo)
        args << "--connect-to" << c;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(-1);
        const double seconds = wall.elapsed() / 1000.0;
        if (curl.exitCode() != 0)
            state.SkipWithError(curl.readAllStandardError().constData());
        state.counters["requests"] = double(allAddresses().size());
        state.counters["wall_s"] = seconds;
    }
}

} // namespace

BENCHMARK(BM_CrawlShop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return serve();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Web::ProcessHostGate hostGate;
    App::PicturePool pictures;
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(60000) || !server.canReadLine()) {
        std::cerr << "fake marketplace did not start\n";
        return 1;
    }
    while (!server.canReadLine())
        server.waitForReadyRead(1000);
    g_net.connectTo = Web::parseConnectTo(QString::fromUtf8(server.readLine()).trimmed());
    while (!server.canReadLine())
        server.waitForReadyRead(1000);
    g_net.caFile = QString::fromUtf8(server.readLine()).trimmed();
    Web::setNetSettings(g_net);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.closeWriteChannel();
    server.waitForFinished(10000);
    return 0;
}
