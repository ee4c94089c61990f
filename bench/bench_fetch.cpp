// 1,000 pages of 100 KB from the loopback test server: the program's HTTP
// client (and GetPage with its decoding) against the curl command-line tool
// fetching the same addresses in one process.
#include "BenchMain.h"
#include "support/FakeMarket.h"
#include "download/taobao/FetchPolicy.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr int kPages = 1000;
constexpr int kPageBytes = 100 * 1024;

Test::FakeMarket &market()
{
    static Test::FakeMarket *m = [] {
        auto *fm = new Test::FakeMarket;
        QByteArray body = "<html><body>";
        while (body.size() < kPageBytes - 20)
            body += "<li>item 0123456789</li>\n";
        body += "</body></html>";
        body.resize(kPageBytes, ' ');
        fm->route("", "/page", Test::FakeMarket::html(body));
        return fm;
    }();
    return *m;
}

QString pageUrl(int i)
{
    return QStringLiteral("http://127.0.0.1:%1/page?i=%2").arg(market().httpPort()).arg(i);
}

void BM_HttpClient(benchmark::State &state)
{
    market();
    for (auto _ : state) {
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

void BM_CurlCommandLine(benchmark::State &state)
{
    market();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("urls.cfg"));
    QFile f(config);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < kPages; ++i)
        f.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(pageUrl(i)).toUtf8());
    f.close();
    const QByteArray command = "curl -s --noproxy '*' -K '" + config.toLocal8Bit() + "'";
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("curl failed");
    }
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
