// Work nobody waits for: quitting stops what is still out and leaves no
// thread of it behind, so nothing of it races the process's exit.
#include "app/Background.h"
#include "support/FakeMarket.h"
#include "support/SlowToGo.h"
#include "web/HttpClient.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

TEST(Background, GoingStopsTheRequestStillOutAndJoinsItsThreadWhole)
{
    ::Test::FakeMarket market;
    ::Test::FakeMarket::Response silent;
    silent.hang = true;
    market.route("", "/svc/delitem.asp", silent);
    std::atomic_int gone{0};
    std::atomic<Web::ErrorKind> kind{Web::ErrorKind::None};
    {
        App::Background background;
        ASSERT_TRUE(App::Background::run([&](const std::atomic_bool &stop) {
            thread_local ::Test::SlowToGo kept;
            kept.gone = &gone;
            Web::HttpClient http;
            http.setReadTimeout(600000);   // unstopped, the test would time out first
            http.setAbortFlag(&stop);
            kind = http.get(QStringLiteral("https://www.taobao.com/svc/delitem.asp")).kind;
        }));
        while (market.hits(QStringLiteral("www.taobao.com"), QStringLiteral("/svc/delitem.asp")) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(background.running(), 1);
    }
    EXPECT_EQ(kind.load(), Web::ErrorKind::Stopped);
    EXPECT_EQ(gone.load(), 1);   // not only the task: its thread is gone too
}

TEST(Background, AnInnerOneTakesTheTasksUntilItGoes)
{
    std::atomic<const std::atomic_bool *> seen{nullptr};
    const auto whose = [&] {
        seen = nullptr;
        EXPECT_TRUE(App::Background::run([&](const std::atomic_bool &stop) { seen = &stop; }));
        while (!seen.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return seen.load();
    };
    const std::atomic_bool *mains = whose();
    {
        App::Background inner;
        EXPECT_NE(whose(), mains);
    }
    EXPECT_EQ(whose(), mains);
}
