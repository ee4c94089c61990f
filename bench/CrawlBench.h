#pragma once
// What the crawl benchmarks of the marketplaces share: the fake marketplace
// in a child process (this program with --serve, so that CPU time and peak
// memory are the crawler's own) answering from a table of targets over HTTP
// and HTTPS with the test CA; a fresh program folder per run; the crawler's
// counters; and curl fetching the same addresses one after another.
//
//   Bench::Crawl::Table table() { ... t.put("/list.html", page, kPageType); ... }
//   void BM_Crawl(benchmark::State &s) { ... Bench::Crawl::countRun(s, counters, seconds, cpu0); }
//   void BM_Curl(benchmark::State &s) { Bench::Crawl::curlSequential(s, addresses()); }
//   int main(int argc, char **argv) { return Bench::Crawl::main(argc, argv, table); }
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/PicturePool.h"
#include "web/HostGate.h"
#include "web/NetSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>

#include <httplib.h>
#include "support/TestCa.h"

namespace Bench::Crawl {

// Not a text type: the server would spend the shared CPU compressing pages.
inline const char *const kPageType = "application/octet-stream";

// Answers by target (path and query), whatever the host.
struct Table {
    std::unordered_map<std::string, std::pair<std::string, std::string>> answers;   // target: type, body
    void put(const QString &target, const QByteArray &body, const char *type = kPageType)
    {
        answers[target.toStdString()] = {type, body.toStdString()};
    }
};

// The child's side: serves the table until the parent closes our input.
// BENCH_DELAY_MS: every answer comes that much later; BENCH_BUSY_PERCENT:
// about that share of the addresses is answered 503 the first time.
inline int serve(const Table &table)
{
    const int delayMs = qEnvironmentVariableIntValue("BENCH_DELAY_MS");
    const int busyPercent = qEnvironmentVariableIntValue("BENCH_BUSY_PERCENT");
    std::mutex busyLock;
    std::set<std::string> busyOnce;
    const Test::TestCa &ca = Test::testCa();
    httplib::Server http;
    httplib::SSLServer https(ca.serverCertFile.toLocal8Bit().constData(), ca.serverKeyFile.toLocal8Bit().constData());
    for (httplib::Server *srv : {static_cast<httplib::Server *>(&http), static_cast<httplib::Server *>(&https)}) {
        srv->set_tcp_nodelay(true);
        srv->set_keep_alive_max_count(100000);
        srv->new_task_queue = [] { return new httplib::ThreadPool(48); };
        srv->Get(".*", [&](const httplib::Request &req, httplib::Response &res) {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const auto it = table.answers.find(req.target);
            if (it == table.answers.end()) {
                res.status = 404;
                return;
            }
            if (busyPercent > 0 && std::hash<std::string>{}(req.target) % 100 < size_t(busyPercent)) {
                // Busy once per address: its retry is answered.
                const std::lock_guard lock(busyLock);
                if (busyOnce.insert(req.target).second) {
                    res.status = 503;
                    return;
                }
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
    std::getline(std::cin, line);
    http.stop();
    https.stop();
    t1.join();
    t2.join();
    return 0;
}

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The routing and CA the child server gave.
inline Web::NetSettings &net()
{
    static Web::NetSettings settings;
    return settings;
}

// A program folder with a fresh database, made the program's.
inline void freshProgramFolder(std::optional<QTemporaryDir> &folder)
{
    folder.emplace();
    QTemporaryDir &dir = *folder;
    App::setAppPath(dir.path());
    QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
    App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
}

// The counters of one crawl that saved `saved` items, failed `failed`, in
// `seconds`, from `cpu0` (cpuSeconds() before it).
inline void countRun(benchmark::State &state, int saved, int failed, double seconds, double cpu0)
{
    state.counters["items"] = saved;
    state.counters["failed"] = failed;
    state.counters["items_per_s"] = saved / seconds;
    state.counters["cpu_s"] = cpuSeconds() - cpu0;
    state.counters["peak_MB"] = peakMb();
    state.counters["wall_s"] = seconds;
}

// curl fetching `addresses` one after another, one process, one connection pool.
inline void curlSequential(benchmark::State &state, const QStringList &addresses)
{
    QTemporaryDir dir;
    QFile cfg(dir.filePath(QStringLiteral("urls.cfg")));
    cfg.open(QIODevice::WriteOnly);
    int n = 0;
    for (const QString &u : addresses)
        cfg.write("url = \"" + u.toUtf8() + "\"\noutput = \"" + dir.filePath(QString::number(++n)).toUtf8() + "\"\n");
    cfg.close();
    QStringList args{"-s", "-K", cfg.fileName(), "--cacert", net().caFile};
    for (const QString &c : net().connectTo)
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
        state.counters["requests"] = double(addresses.size());
        state.counters["wall_s"] = seconds;
    }
}

// The benchmark program: with --serve the marketplace of `table`, else the
// registered benchmarks against that marketplace in a child process.
inline int main(int argc, char **argv, const std::function<Table()> &table)
{
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return serve(table());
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
    net().connectTo = Web::parseConnectTo(QString::fromUtf8(server.readLine()).trimmed());
    while (!server.canReadLine())
        server.waitForReadyRead(1000);
    net().caFile = QString::fromUtf8(server.readLine()).trimmed();
    Web::setNetSettings(net());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.closeWriteChannel();
    server.waitForFinished(10000);
    return 0;
}

} // namespace Bench::Crawl
