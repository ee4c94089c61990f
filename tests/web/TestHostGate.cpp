// The process's host gate with real clients on two threads against the fake
// marketplace: spacing and in-flight limit per host, nothing between hosts,
// and Stop ending a wait.
#include "support/FakeMarket.h"
#include "support/PlainPolicy.h"
#include "web/HostGate.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

using Test::FakeMarket;
using Web::HostGate;
using Web::HttpClient;

namespace {

struct GateCase {
    const char *name;
    int spacingMs;          // the gate's, every host
    int limit;              // the gate's, every host
    const char *secondUrl;  // the first is always https://item.taobao.com/a
    int answerDelayMs;      // how long the server takes per answer
    int minElapsedMs;       // both requests done no sooner than this
    int maxElapsedMs;       // ... and no later
};

// Two jobs, each on its own thread with its own client, ask at the same time.
const GateCase kGateCases[] = {
    {"one host is spaced", 1500, 0, "https://item.taobao.com/b", 0, 1500, 60000},
    {"two hosts are not spaced", 1500, 0, "https://img.alicdn.com/b", 0, 0, 1400},
    {"one host takes one at a time", 0, 1, "https://item.taobao.com/b", 700, 1400, 60000},
    {"a limit of two lets both go", 0, 2, "https://item.taobao.com/b", 700, 700, 1350},
    {"the limit is per host", 0, 1, "https://img.alicdn.com/b", 700, 700, 1350},
    {"a fresh gate holds nothing back", 0, 0, "https://item.taobao.com/b", 700, 700, 1350},
};

class HostGateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(HostGateTable, TwoJobsOnTwoThreads)
{
    const GateCase &c = GetParam();
    FakeMarket market;
    FakeMarket::Response answer = FakeMarket::html("ok");
    answer.delayMs = c.answerDelayMs;
    market.route("", "/a", answer);
    market.route("", "/b", answer);
    auto gate = std::make_shared<HostGate>();
    gate->setSpacing(c.spacingMs);
    gate->setLimit(c.limit);

    std::atomic_bool ok1{false}, ok2{false};
    QElapsedTimer clock;
    clock.start();
    std::thread first([&] {
        HttpClient http;
        http.setGate(gate);
        ok1 = http.get("https://item.taobao.com/a").ok;
    });
    std::thread second([&] {
        HttpClient http;
        http.setGate(gate);
        ok2 = http.get(QString::fromLatin1(c.secondUrl)).ok;
    });
    first.join();
    second.join();
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(ok1 && ok2);
    EXPECT_GE(elapsed, c.minElapsedMs);
    EXPECT_LE(elapsed, c.maxElapsedMs);
    EXPECT_EQ(gate->inFlight("item.taobao.com"), 0);
    EXPECT_EQ(gate->inFlight("img.alicdn.com"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostGateTable, ::testing::ValuesIn(kGateCases),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Stop reaches a request waiting at the gate: it ends within 2 s, never goes
// out, and says it was stopped.
struct StopCase {
    const char *name;
    int spacingMs;
    int limit;
};

class HostGateStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(HostGateStop, EndsTheWaitWithoutSending)
{
    const StopCase &c = GetParam();
    FakeMarket market;
    FakeMarket::Response slow = FakeMarket::html("ok");
    slow.delayMs = 4000;   // keeps the one place of a limit of one
    market.route("", "/first", c.limit > 0 ? slow : FakeMarket::html("ok"));
    market.route("", "/second", FakeMarket::html("ok"));
    auto gate = std::make_shared<HostGate>();
    gate->setSpacing(c.spacingMs);
    gate->setLimit(c.limit);

    std::thread first([&] {
        HttpClient http;
        http.setGate(gate);
        http.get("https://item.taobao.com/first");
    });
    while (market.hits("item.taobao.com", "/first") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic_bool stop{false};
    HttpClient http;
    http.setGate(gate);
    http.setAbortFlag(&stop);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    QElapsedTimer clock;
    clock.start();
    const Web::HttpResult r = http.get("https://item.taobao.com/second");
    const qint64 elapsed = clock.elapsed();
    stopper.join();
    first.join();
    EXPECT_EQ(r.kind, Web::ErrorKind::Stopped);
    EXPECT_EQ(r.errorText, "已停止");
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 2000);
    EXPECT_EQ(market.hits("item.taobao.com", "/second"), 0);
}

const StopCase kStopCases[] = {
    {"waiting_for_the_spacing", 60000, 0},
    {"waiting_for_a_place", 0, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, HostGateStop, ::testing::ValuesIn(kStopCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// A job's own interval counts every request of the process to the host, not
// only its own: a picture just fetched delays the job's next page there.
TEST(HostGate, AJobsIntervalCountsRequestsOfOtherClients)
{
    FakeMarket market;
    market.route("", "/list.htm", FakeMarket::html("<html>list</html>"));
    market.route("", "/pic.jpg", FakeMarket::html("jpg"));
    ::Test::PlainPolicy policy;
    Web::PageFetch fetch(policy);
    QList<int> sleeps;
    fetch.setSleep([&](int ms) { sleeps << ms; });
    fetch.setHostInterval(5000);

    HttpClient picture;
    ASSERT_TRUE(picture.get("https://img.alicdn.com/pic.jpg").ok);
    HttpClient page;
    ASSERT_TRUE(fetch.request(page, "https://shop.1688.com/list.htm", {}).ok);
    EXPECT_TRUE(sleeps.isEmpty());   // another host

    ASSERT_TRUE(picture.get("https://shop.1688.com/pic.jpg").ok);
    ASSERT_TRUE(fetch.request(page, "https://shop.1688.com/list.htm", {}).ok);
    ASSERT_EQ(sleeps.size(), 1);
    EXPECT_GT(sleeps.first(), 3000);
    EXPECT_LE(sleeps.first(), 5000);
}

// The back-off of runs with several workers: real answers of a busy, then a
// restricting, then a healthy host slow it down step by step and let it
// recover; off, the same answers change nothing.
TEST(HostGateBackOff, BusyAndRestrictedAnswersSlowTheHostThenSuccessesRecoverIt)
{
    FakeMarket market;
    FakeMarket::Response busy = FakeMarket::html("busy", 503);
    market.route("", "/busy", busy);
    market.route("", "/list", FakeMarket::html("<html>访问受限</html>"));
    market.route("", "/ok", FakeMarket::html("ok"));
    auto gate = std::make_shared<HostGate>();
    QStringList told;
    const int listener = gate->addListener([&told](const QString &l) { told << l; });
    HttpClient http;
    http.setGate(gate);
    const QString host = QStringLiteral("item.taobao.com");
    auto get = [&](const char *path) { http.get(QStringLiteral("https://item.taobao.com") + path); };

    get("/busy"); // off: the gate only counts
    EXPECT_EQ(gate->allowed(host), 0);
    EXPECT_EQ(gate->spacing(host), 0);

    gate->setBackOff({4, 2});
    EXPECT_EQ(gate->allowed(host), 4);
    get("/busy");
    EXPECT_EQ(gate->allowed(host), 2);
    EXPECT_EQ(gate->spacing(host), 250);
    get("/busy");
    ::Test::PlainPolicy policy;
    Web::PageFetch fetch(policy);
    const Web::FetchResult restricted = fetch.GetPage(http, QStringLiteral("https://item.taobao.com/list"), 1);
    EXPECT_NE(restricted.code, 0);
    // Its answer came (250 ms off), then the page said "restricted" (doubled).
    EXPECT_EQ(gate->allowed(host), 1);
    EXPECT_EQ(gate->spacing(host), 500);
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[0].contains("网站回答繁忙")) << told[0].toStdString();
    EXPECT_TRUE(told[2].contains("网站提示访问受限")) << told[2].toStdString();
    EXPECT_TRUE(told[2].contains("同时 1 个请求，间隔 500 毫秒")) << told[2].toStdString();

    // Every success takes 250 ms off the spacing, every second one gives back a request.
    get("/ok");
    EXPECT_EQ(gate->allowed(host), 1);
    EXPECT_EQ(gate->spacing(host), 250);
    get("/ok");
    EXPECT_EQ(gate->allowed(host), 2);
    EXPECT_EQ(gate->spacing(host), 0);
    for (int i = 0; i < 6; ++i)
        get("/ok");
    EXPECT_EQ(gate->allowed(host), 4);
    EXPECT_EQ(gate->spacing(host), 0);
    EXPECT_TRUE(told.last().contains("已恢复正常速度")) << told.last().toStdString();
    gate->removeListener(listener);

    // The spacing never passes 8 s.
    for (int i = 0; i < 8; ++i)
        gate->report(QStringLiteral("https://img.test/x"), HostGate::Sign::TimedOut);
    EXPECT_EQ(gate->spacing("img.test"), 8000);
    EXPECT_EQ(gate->allowed("img.test"), 1);
}

TEST(HostGateBackOff, TwoRunsSideBySideKeepTheirOwnBackOff)
{
    FakeMarket market;
    market.route("", "/busy", FakeMarket::html("busy", 503));
    market.route("", "/ok", FakeMarket::html("ok"));
    auto gate = std::make_shared<HostGate>();
    const QString host = QStringLiteral("item.taobao.com");
    const QString url = QStringLiteral("https://item.taobao.com/ok");
    QStringList toldA, toldB;
    const int a = gate->beginRun({4, 2}, [&toldA](const QString &l) { toldA << l; });
    const int b = gate->beginRun({4, 2}, [&toldB](const QString &l) { toldB << l; });
    HttpClient httpA, httpB;
    for (HttpClient *http : {&httpA, &httpB})
        http->setGate(gate);
    httpA.setGateRun(a);
    httpB.setGateRun(b);

    // A's busy answers slow A alone, and only A hears of it.
    httpA.get(QStringLiteral("https://item.taobao.com/busy"));
    httpA.get(QStringLiteral("https://item.taobao.com/busy"));
    EXPECT_EQ(gate->allowed(host, a), 1);
    EXPECT_EQ(gate->spacing(host, a), 500);
    EXPECT_EQ(gate->allowed(host, b), 4);
    EXPECT_EQ(gate->spacing(host, b), 0);
    EXPECT_EQ(toldA.size(), 2);
    EXPECT_TRUE(toldB.isEmpty());
    EXPECT_EQ(gate->allowed(host), 0) << "requests of no run are not slowed";

    // In flight each run counts its own: A holds its one, B gets four at once.
    const auto noWait = [](int) {};
    std::atomic_bool never{false};
    HostGate::Pass heldByA = gate->enter(url, &never, 0, noWait, a);
    ASSERT_TRUE(heldByA);
    QElapsedTimer clock;
    clock.start();
    std::atomic_bool watchdog{false};
    std::thread timer([&watchdog] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        watchdog = true;
    });
    std::vector<HostGate::Pass> ofB;
    for (int i = 0; i < 4; ++i)
        ofB.push_back(gate->enter(url, &watchdog, 0, noWait, b));
    EXPECT_LT(clock.elapsed(), 1000);
    for (const HostGate::Pass &p : ofB)
        EXPECT_TRUE(p);
    // A's second waits for its first (until the watchdog ends the wait).
    EXPECT_FALSE(gate->enter(url, &watchdog, 0, noWait, a));
    timer.join();
    EXPECT_EQ(gate->inFlight(host), 5);
    heldByA.release();
    ofB.clear();

    // Ending A leaves B's back-off on: B still slows down and recovers.
    httpB.get(QStringLiteral("https://item.taobao.com/busy"));
    EXPECT_EQ(gate->allowed(host, b), 2);
    gate->endRun(a);
    EXPECT_EQ(gate->allowed(host, a), 0);
    EXPECT_EQ(gate->spacing(host, a), 0);
    httpA.get(QStringLiteral("https://item.taobao.com/busy"));   // A's client after its run: nothing slows
    EXPECT_EQ(gate->allowed(host, b), 2);
    EXPECT_EQ(gate->spacing(host, b), 250);
    for (int i = 0; i < 4; ++i)
        httpB.get(url);
    EXPECT_EQ(gate->allowed(host, b), 4);
    EXPECT_EQ(gate->spacing(host, b), 0);
    ASSERT_FALSE(toldB.isEmpty());
    EXPECT_TRUE(toldB.last().contains("已恢复正常速度")) << toldB.last().toStdString();
    EXPECT_EQ(toldA.size(), 2);
    gate->endRun(b);
}
