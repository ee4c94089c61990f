// Copying a fake 1688 shop of 2,000 offers (20 offer-list pages of 100; each
// offer with its page, its description answer, two gallery pictures and one
// SKU picture; no pause) over loopback, next to the curl command-line tool
// fetching the same addresses one after another. The marketplace runs in a
// child process (this program with --serve) so that CPU time and peak memory
// are the crawler's own.
#include "../tests/download/markets/1688/AliFixtures.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/PicturePool.h"
#include "download/markets/1688/DownloadThread.h"
#include "web/HostGate.h"
#include "web/NetSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>

#include <httplib.h>
#include "support/TestCa.h"

namespace {

constexpr int kPages = 20;
constexpr int kPerPage = 100;
const QString kShop = QStringLiteral("https://shop7788.1688.com/");

QString offerId(int page, int n) { return QString::number(600000 + page * 1000 + n); }

QString listTarget(int page)
{
    return page == 1 ? QStringLiteral("/page/offerlist.htm") : QStringLiteral("/page/offerlist.htm?pageNum=%1").arg(page);
}

QString listPage(int page)
{
    QString html = QStringLiteral("<html><body><div class=\"wp-offerlist-windows\"><div class=\"m-header\">全部</div><ul>\n");
    for (int n = 0; n < kPerPage; ++n)
        html += QStringLiteral("<li><div class=\"image\"><a href=\"https://detail.1688.com/offer/%1.html\" title=\"产品 %1\">"
                               "<img src=\"//cbu01.alicdn.com/img/ibank/%1.summ.jpg\"/></a></div></li>\n")
                    .arg(offerId(page, n));
    html += QStringLiteral("</ul><div class=\"m-footer\"><li>共<em class=\"page-count\">%1</em>页</li>"
                           "<a class=\"current\" href=\"#\">%2</a>")
                .arg(kPages)
                .arg(page);
    if (page < kPages)
        html += QStringLiteral("<a class=\"next\" href=\"https://shop7788.1688.com/page/offerlist.htm?pageNum=%1\">下一页</a>")
                    .arg(page + 1);
    html += QStringLiteral("</div></div><div class=\"supplierinfo-body \"></div></body></html>");
    return html;
}

QStringList allAddresses()
{
    QStringList urls{kShop};
    for (int p = 1; p <= kPages; ++p) {
        urls << QStringLiteral("https://shop7788.1688.com") + listTarget(p);
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = offerId(p, n);
            urls << QStringLiteral("https://detail.1688.com/offer/%1.html").arg(id)
                 << QStringLiteral("https://laputa.1688.com") + AliFixtures::kDescTarget.arg(id);
            for (const QString &name : {id + "_1.jpg", id + "_2.jpg", id + "_s1.jpg"})
                urls << QStringLiteral("https://cbu01.alicdn.com/img/ibank/") + name;
        }
    }
    return urls;
}

// Plain cpp-httplib servers (HTTP and HTTPS with the test CA) answering from a
// table of targets.
int serve()
{
    const char *kPageType = "application/octet-stream";   // no compression work for the server
    std::unordered_map<std::string, std::pair<std::string, std::string>> table;
    auto put = [&](const QString &target, const QByteArray &body, const char *type) {
        table[target.toStdString()] = {type, body.toStdString()};
    };
    put(QStringLiteral("/"), Test::FakeMarket::padded(Test::FakeMarket::gbk(AliFixtures::text("shop_home.htm")), 2000), kPageType);
    const QByteArray jpeg = AliFixtures::jpeg(400, 400);
    const QString desc = AliFixtures::text(QStringLiteral("desc.js"));
    for (int p = 1; p <= kPages; ++p) {
        put(listTarget(p), Test::FakeMarket::padded(Test::FakeMarket::gbk(listPage(p)), 2000), kPageType);
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = offerId(p, n);
            const QByteArray idBytes = id.toLatin1();
            const QByteArray title = "产品 " + idBytes;
            const AliFixtures::Offer o{idBytes.constData(), title.constData(), "12.50", "11.00"};
            put(QStringLiteral("/offer/%1.html").arg(id),
                Test::FakeMarket::padded(Test::FakeMarket::gbk(AliFixtures::offerPage(o)), 2000), kPageType);
            put(AliFixtures::kDescTarget.arg(id),
                Test::FakeMarket::gbk(QString(desc).replace(QLatin1String("{id}"), id).replace(QLatin1String("{title}"),
                                                                                               QString::fromUtf8(title))),
                kPageType);
            for (const QString &name : {id + "_1.jpg", id + "_2.jpg", id + "_s1.jpg"})
                put(QStringLiteral("/img/ibank/") + name, jpeg, "image/jpeg");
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

void BM_Crawl1688Shop(benchmark::State &state)
{
    std::optional<QTemporaryDir> folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.emplace();
        QTemporaryDir &dir = *folder;
        App::setAppPath(dir.path());
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
        App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
        Download::DownItemOptions o;
        o.DownType = 0;
        o.URLStr = kShop;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.DoNotDownPic = qEnvironmentVariableIsSet("BENCH_NO_PIC");
        state.ResumeTiming();

        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Ali1688::DownloadThread job(o);
        job.runHere();
        App::PicturePool::instance().waitForIdle();
        const double seconds = wall.elapsed() / 1000.0;
        const auto c = job.counters();
        state.counters["items"] = c.saved;
        state.counters["failed"] = c.failed + c.failedPictures;
        state.counters["items_per_s"] = c.saved / seconds;
        state.counters["cpu_s"] = cpuSeconds() - cpu0;
        state.counters["peak_MB"] = peakMb();
        state.counters["wall_s"] = seconds;
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
}

void BM_CurlSequential(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile cfg(dir.filePath(QStringLiteral("urls.cfg")));
    cfg.open(QIODevice::WriteOnly);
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

BENCHMARK(BM_Crawl1688Shop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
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
    if (!server.waitForReadyRead(60000)) {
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
