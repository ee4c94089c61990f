// The rules of the fetch chain against a real server on loopback: how many
// requests each kind of fetch makes on a failing address and the pauses
// between them, a picture that comes on its third try, and Stop ending a
// retry pause at once.
#include "support/FakeMarket.h"
#include "web/HostGate.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using ::Test::FakeMarket;
using Web::ErrorKind;
using Web::FetchRules;

namespace {

const QString kPicture = QStringLiteral("https://img.alicdn.com/i1/p.jpg");

FakeMarket::Response failing() { return FakeMarket::html("busy", 500); }

} // namespace

TEST(FetchRulesTest, EachKindMakesItsRequestsWithItsPauses)
{
    struct Case {
        const char *name;
        FetchRules rules;
        int requests;
        QList<int> pauses;   // in the order they are made
    };
    const Case cases[] = {
        {"list page", FetchRules::page(), 3, {500, 500}},
        {"data answer", FetchRules::data(2), 2, {600}},
        {"item page", FetchRules::itemPage(false), 1, {}},
        {"list-driven item page", FetchRules::itemPage(true), 2, {600}},
        {"downloaded picture", FetchRules::picture(), 2, {2000}},
        {"moved picture", FetchRules::movedPicture(), 3, {100, 100, 100}},
    };
    FakeMarket market;
    market.route("img.alicdn.com", "/i1/p.jpg", failing());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        market.clearRequests();
        Web::HttpClient http;
        QList<int> pauses;
        const Web::HttpResult r = Web::GetWithRetries(http, kPicture, c.rules, [&](int ms) { pauses << ms; });
        EXPECT_EQ(r.kind, ErrorKind::HttpStatus);
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(market.hits("img.alicdn.com", "/i1/p.jpg"), c.requests);
        EXPECT_EQ(pauses, c.pauses);
    }
}

TEST(FetchRulesTest, APictureThatFailsTwiceComesOnTheThirdTry)
{
    FakeMarket market;
    FakeMarket::Response ok = FakeMarket::html("\xff\xd8\xff\xe0jpeg");
    ok.contentType = "image/jpeg";
    market.routeSequence("img.alicdn.com", "/i1/p.jpg", {failing(), failing(), ok});
    FetchRules rules = FetchRules::movedPicture();
    rules.firstPauseMs = rules.pauseMs = 1;
    Web::HttpClient http;
    const std::atomic_bool stop{false};
    const Web::HttpResult r = Web::FetchPicture(http, kPicture, rules, &stop);
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.body, QByteArray("\xff\xd8\xff\xe0jpeg"));
    EXPECT_EQ(market.hits("img.alicdn.com", "/i1/p.jpg"), 3);
}

TEST(FetchRulesTest, StopEndsARetryPauseAndNoTryFollows)
{
    FakeMarket market;
    market.route("img.alicdn.com", "/i1/p.jpg", failing());
    FetchRules rules = FetchRules::picture();
    rules.pauseMs = 30000;
    rules.tries = 3;
    std::atomic_bool stop{false};
    std::thread stopper([&] {
        while (market.hits("img.alicdn.com", "/i1/p.jpg") < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    QElapsedTimer t;
    t.start();
    Web::HttpClient http;
    const Web::HttpResult r = Web::FetchPicture(http, kPicture, rules, &stop);
    stopper.join();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(market.hits("img.alicdn.com", "/i1/p.jpg"), 1);

    // Stopped before it began: nothing goes out, and the text says why.
    market.clearRequests();
    const Web::HttpResult none = Web::FetchPicture(http, kPicture, rules, &stop);
    EXPECT_EQ(none.kind, ErrorKind::Stopped);
    EXPECT_EQ(none.errorText, QStringLiteral("已停止"));
    EXPECT_EQ(market.hits("img.alicdn.com", "/i1/p.jpg"), 0);
}

TEST(FetchRulesTest, AHostGateWaitEndsAtStop)
{
    FakeMarket market;
    market.route("img.alicdn.com", "/i1/p.jpg", FakeMarket::html("x"));
    auto gate = std::make_shared<Web::HostGate>();
    gate->setSpacing(30000);
    Web::HttpClient http;
    http.setGate(gate);
    std::atomic_bool stop{false};
    const std::atomic_bool never{false};
    ASSERT_TRUE(Web::FetchPicture(http, kPicture, FetchRules::picture(), &never).ok);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    QElapsedTimer t;
    t.start();
    const Web::HttpResult r = Web::FetchPicture(http, kPicture, FetchRules::picture(), &stop);
    stopper.join();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(r.kind, ErrorKind::Stopped);
    EXPECT_EQ(market.hits("img.alicdn.com", "/i1/p.jpg"), 1);
}
