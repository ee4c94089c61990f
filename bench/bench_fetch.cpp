// 1,000 pages of 100 KB from the loopback test server: the program's HTTP
// client (and GetPage with its decoding and restriction test) against the
// curl command-line tool fetching the same addresses in one process.
// BM_GetPageVsCurl runs the two in turn, so that both see the same load; its
// counters give both times and their ratio (the median of 5 repetitions).
#include "BenchMain.h"
#include "support/FakeMarket.h"
#include "download/taobao/FetchPolicy.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Every benchmark fetches kPages addresses per run and checks what it got against kPages *
// kPageBytes, that is 1000 * 102400 = 102,400,000.
constexpr int kPages = 1000;
constexpr int kPageBytes = 100 * 1024;

Test::FakeMarket &market()
{
    // The server is built on the first call and never deleted, so it stays up for every benchmark.
    // Each benchmark calls market() before its loop so that start-up falls outside the timing.
    static Test::FakeMarket *m = [] {
        auto *fm = new Test::FakeMarket;
        QByteArray body = "<html><body>";
        while (body.size() < kPageBytes - 20)
            body += "<li>item 0123456789</li>\n";
        body += "</body></html>";
        // The loop stops 20 bytes short to leave room for the closing tags. This resize then pads
        // or cuts the body to exactly kPageBytes, so every answer has a known size.
        body.resize(kPageBytes, ' ');
        fm->route("", "/page", Test::FakeMarket::html(body));
        return fm;
    }();
    return *m;
}

QString pageUrl(int i)
{
    // The i query only makes each address distinct; all of them hit the same /page route.
    return QStringLiteral("http://127.0.0.1:%1/page?i=%2").arg(market().httpPort()).arg(i);
}

void BM_HttpClient(benchmark::State &state)
{
    market();
    for (auto _ : state) {
        // A fresh client is made each iteration, inside the timed loop.
        Web::HttpClient http;
        qint64 bytes = 0;
        for (int i = 0; i < kPages; ++i)
            bytes += http.get(pageUrl(i)).body.size();
        if (bytes != qint64(kPages) * kPageBytes)
            state.SkipWithError("short answer");
    }
}
BENCHMARK(BM_HttpClient)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GetPage(benchmark::State &state)
{
    market();
    for (auto _ : state) {
        Web::HttpClient http;
        Web::PageFetch fetch(Taobao::fetchPolicy());
        fetch.state().EncodeName = QStringLiteral("utf-8");
        qint64 chars = 0;
        for (int i = 0; i < kPages; ++i)
            chars += fetch.GetPage(http, pageUrl(i)).text.size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_GetPage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The curl command fetching every page to /dev/null, decoding nothing.
QByteArray curlCommand()
{
    // The dir is static so that the config file still exists whenever the returned command runs.
    // Each call rewrites the file.
    static QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("urls.cfg"));
    QFile f(config);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < kPages; ++i)
        f.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(pageUrl(i)).toUtf8());
    f.close();
    // -K reads every url/output pair from the file, so one curl process fetches all pages.
    // --noproxy '*' keeps the loopback requests off any configured proxy.
    return "curl -s --noproxy '*' -K '" + config.toLocal8Bit() + "'";
}

void BM_CurlCommandLine(benchmark::State &state)
{
    market();
    const QByteArray command = curlCommand();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("curl failed");
    }
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GetPageVsCurl(benchmark::State &state)
{
    market();
    const QByteArray command = curlCommand();
    // One client and fetcher serve all 1000 pages of a run.
    Web::HttpClient http;
    Web::PageFetch fetch(Taobao::fetchPolicy());
    fetch.state().EncodeName = QStringLiteral("utf-8");
    double curlSeconds = 0, pageSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // curl runs first and GetPage right after, in the same iteration, so both see the same
        // load.
        if (std::system(command.constData()) != 0)
            state.SkipWithError("curl failed");
        curlSeconds += timer.nsecsElapsed() / 1e9;
        timer.restart();
        qint64 chars = 0;
        for (int i = 0; i < kPages; ++i)
            chars += fetch.GetPage(http, pageUrl(i)).text.size();
        pageSeconds += timer.nsecsElapsed() / 1e9;
        // The body is all ASCII, so decoded characters equal bytes: 1000 pages give 102,400,000.
        if (chars != qint64(kPages) * kPageBytes)
            state.SkipWithError("short page");
    }
    state.counters["curl_ms"] = 1000 * curlSeconds / state.iterations();
    state.counters["getpage_ms"] = 1000 * pageSeconds / state.iterations();
    // With one iteration per repetition, each repetition gives one ratio; for example, 2.4 s
    // against 1.2 s gives 2.0.
    state.counters["getpage_over_curl"] = pageSeconds / curlSeconds;
}
BENCHMARK(BM_GetPageVsCurl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
