// The 1688 download job against the fake shop over loopback: a real job, a
// real SQLite file in a throw-away program folder, real HTTP(S), real pictures.
#include "AliFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/markets/1688/DownloadThread.h"
#include "support/ScriptedBrowser.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// Drives the 1688 download job in-process against the fake shop over loopback and checks its
// counters, log lines and ending, plus the database rows and files it writes. options() builds
// DownItemOptions for a download type: the tests use 0 for shop addresses, 1 for category or
// search addresses and 2 for item addresses, stored as shop types 200, 201 and 202. run() executes
// the job in the calling code with a recording sleep and an optional scripted browser. It then
// waits for the shared picture pool and copies the job's results into members, which the
// assertions read through helpers over App::db(). Resume tests build several jobs in sequence over
// one journal.
class DownloadThreadTest : public ::testing::Test {
protected:
    void SetUp() override { AliFixtures::serveShop(m_market); }

    DownItemOptions options(int downType, const QString &lines) const
    {
        // URLStr holds newline-separated addresses; tests put blank lines in it, which the job
        // skips.
        DownItemOptions o;
        o.ShopType = Download::ShopType1688;
        o.DownType = downType;
        o.URLStr = lines;
        // Data and log folders are made under the program folder, and each shop gets its own
        // subfolder in both.
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }

    void run(const DownItemOptions &o, Web::Browser *browser = nullptr)
    {
        Ali1688::DownloadThread job(o);
        // The recorder replaces real pauses, which keeps tests fast and lets them count each pause
        // by its length.
        job.setSleep([this](int ms) { m_sleeps << ms; });
        // A null browser means pages that need a browser fail instead of going through one.
        job.setBrowser(browser);
        QObject::connect(&job, &App::Job::logLine, [this](const QString &l) { m_log << l; });
        // logLine is connected before runHere, so every line of the run, summary included, is
        // captured.
        job.runHere();
        // Pictures are written by a shared pool after runHere returns; without waiting up to 30 s,
        // picture and ItemPicMissing checks could run before the writes finish.
        App::PicturePool::instance().waitForIdle(30000);
        // Results are copied out because the job is destroyed when run() returns.
        m_counters = job.counters();
        m_shopIds = job.shopIds();
        m_ending = job.ending();
    }
    // Matches a substring of any captured line, so a test can check a line's start without knowing
    // its end.
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log)
            if (l.contains(text))
                return true;
        return false;
    }
    QList<App::TShop> shops() { return App::ShopStore(App::db()).list(); }
    // Loads every row of the shop and returns the one with the given ItemID; an unknown id gives
    // an empty map, whose values read as empty or 0.
    QVariantMap item(const QString &shopId, const QString &itemId)
    {
        for (const QVariantMap &row : App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shopId)))
            if (row.value("ItemID").toString() == itemId)
                return row;
        return {};
    }
    int missingPictures() { return App::db().scalar("SELECT count(*) FROM ItemPicMissing").toInt(); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    QList<int> m_sleeps;
    Download::TDownItemThr::Counters m_counters;
    QStringList m_shopIds;
    // Starts as AllDone; tests that build their own job read job.ending() instead of this member.
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
};

} // namespace

TEST_F(DownloadThreadTest, WholeShopOverTwoListPages)
{
    DownItemOptions o = options(0, AliFixtures::kShop);
    // SpeedTime is the pause in milliseconds taken after each saved item.
    o.SpeedTime = 7;
    run(o);

    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 200);
    EXPECT_EQ(s[0].ShopType2, App::PlatformAlibaba);
    EXPECT_TRUE(s[0].ShopName.startsWith("阿里巴巴整店-")) << s[0].ShopName.toStdString();
    EXPECT_EQ(s[0].ShopURL, AliFixtures::kShop);
    // For this shop the ServerShopID column holds the same value as ShopID.
    EXPECT_EQ(App::db().scalar("SELECT ServerShopID FROM ShopInfo").toString(), s[0].ShopID);

    // Three offers on two pages; the supplier box below the list is no item.
    EXPECT_EQ(s[0].ItemCount, 3);
    EXPECT_EQ(AliFixtures::offerHits(m_market), 3);
    // Offer 9999 only appears in the supplier box, so it must never be requested.
    EXPECT_EQ(m_market.hits("detail.1688.com", "/offer/9999.html"), 0);
    EXPECT_TRUE(logged("读取分类页面成功,本页为第 1 页,共有 2 页."));
    EXPECT_TRUE(logged("正在读取第 2 页的商品列表..."));
    EXPECT_TRUE(logged("正在下载第 3(1/2/2/1) 个商品=> 膨胀螺栓 M8"));
    EXPECT_TRUE(logged("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    // The user's pause once after every save.
    EXPECT_EQ(m_sleeps.count(7), 3);

    const QVariantMap row = item(s[0].ShopID, "5003");
    EXPECT_EQ(row.value("title").toString(), "膨胀螺栓 M8");
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 8.8);
    // Each tier is "first amount:price", and tiers are joined by a backtick: 8.80 from 10 pieces,
    // 7.60 from 100.
    EXPECT_EQ(row.value("Ali_PriceRange").toString(), "10:8.80`100:7.60");
    EXPECT_EQ(row.value("Ali_Unit").toString(), "个");
    EXPECT_EQ(row.value("ServerItemID").toString(), "示例五金工厂");
    // PicList keeps the gallery file names only, each ending in ';'; the SKU picture is downloaded
    // but not listed.
    EXPECT_EQ(row.value("PicList").toString(), "5003_1.jpg;5003_2.jpg;");
    // LocalPic is the first gallery picture, given as a relative path with backslashes.
    EXPECT_EQ(row.value("LocalPic").toString(), "data\\" + s[0].ShopID + "\\5003_1.jpg");
    EXPECT_EQ(row.value("pictURL").toString(), "https://cbu01.alicdn.com/img/ibank/5003_1.jpg");
    EXPECT_EQ(row.value("description").toString(),
              "<p>膨胀螺栓 M8 的描述 <img src=\"https://cbu01.alicdn.com/img/ibank/5003_d1.jpg\"></p>");
    EXPECT_EQ(row.value("shippingOption").toInt(), 2);

    // Pictures, SKU pictures included, are whole files; none is missing.
    for (const QString &name : {"5003_1.jpg", "5003_2.jpg", "5003_s1.jpg"})
        EXPECT_FALSE(QImage(m_folder.file("data/" + s[0].ShopID + "/" + name)).isNull()) << name.toStdString();
    EXPECT_EQ(missingPictures(), 0);
    // List page 2 is kept as Cat_2.html in the shop's log folder.
    EXPECT_TRUE(m_folder.exists("Log/" + s[0].ShopID + "/Cat_2.html"));
}

TEST_F(DownloadThreadTest, CategoryAndOfferSearchAddresses)
{
    run(options(1, QStringLiteral("https://shop7788.1688.com/page/offerlist.htm\n\n"
                                  "https://s.1688.com/selloffer/offer_search.htm?keywords=abc\n")));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 201);
    EXPECT_TRUE(s[0].ShopName.startsWith("阿里巴巴分类-"));
    // Three from the list, two from two search pages (one offer again).
    EXPECT_EQ(m_counters.saved, 5);
    EXPECT_EQ(s[0].ItemCount, 5);
    EXPECT_TRUE(logged("准备下载第 2 个分类地址 https://s.1688.com/"));
    EXPECT_TRUE(logged("读取搜索结果页面成功,本页为第 2 页,共有 2 页."));
    // Search result pages are kept under a "search_" name plus the page number.
    EXPECT_TRUE(m_folder.exists("Log/" + s[0].ShopID + "/search_2.html"));
}

TEST_F(DownloadThreadTest, FailedItemsAreCountedAndListed)
{
    const QString missing = QStringLiteral("https://detail.1688.com/offer/404.html");
    run(options(2, QStringLiteral("https://detail.1688.com/offer/5001.html\n") + missing));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 202);
    // attempted counts both addresses, including the one that answered 404.
    EXPECT_EQ(m_counters.attempted, 2);
    EXPECT_EQ(m_counters.saved, 1);
    EXPECT_EQ(m_counters.failed, 1);
    EXPECT_TRUE(logged("准备下载第 2 个宝贝 " + missing));
    EXPECT_TRUE(logged("....失败：" + missing + "  读取宝贝地址失败: "));
    // Failed addresses follow the summary, separated by CRLF, so the user can download them again.
    EXPECT_TRUE(logged("本次有读取失败的URL，您可以重新下载URL：\r\n" + missing));
    // WithFailures needs at least one save; the restricted-page test shows NothingDone when none
    // succeeded.
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);
}

TEST_F(DownloadThreadTest, RestrictedPageGoesThroughTheBrowser)
{
    // Too short for a real page over HTTP; whole in the browser.
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(::Test::FakeMarket::gbk("<html>亲，访问受限了</html>"));
    // Over HTTP the offer answers with a short GBK restriction page, and only the browser loader
    // gets the full offer page.
    r.browserBody = AliFixtures::page(AliFixtures::offerPage(AliFixtures::kOffers[1])).body;
    m_market.route("detail.1688.com", "/offer/5002.html", r);
    ::Test::ScriptedBrowser browser;
    browser.setLoader(m_market.browserLoader());
    run(options(2, QStringLiteral("https://detail.1688.com/offer/5002.html")), &browser);

    EXPECT_TRUE(browser.navigations().contains("https://detail.1688.com/offer/5002.html"));
    EXPECT_EQ(m_counters.saved, 1);
    // m_shopIds.value(0) is an empty string when no shop was made, and item() then returns an
    // empty map.
    EXPECT_EQ(item(m_shopIds.value(0), "5002").value("title").toString(), "镀锌螺母 M6");

    // Without a browser the same page fails.
    m_log.clear();
    // The same address without a browser yields one failure and no saved item.
    run(options(2, QStringLiteral("https://detail.1688.com/offer/5002.html")));
    EXPECT_EQ(m_counters.failed, 1);
    EXPECT_EQ(m_ending, App::Job::Ending::NothingDone);
}

TEST_F(DownloadThreadTest, SeparateShopsSitSideBySide)
{
    // The second shop host serves the same home page as the first, so each shop gets the same
    // three offers.
    m_market.route("shop8899.1688.com", "/", AliFixtures::page(AliFixtures::text("shop_home.htm")));
    DownItemOptions o = options(0, AliFixtures::kShop + "\nhttps://shop8899.1688.com/\n");
    // MultiSave makes each shop address its own shop row.
    o.MultiSave = true;
    run(o);
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 2);
    // The test expects list() to return the shops in the order their addresses were given.
    EXPECT_EQ(s[1].ShopURL, "https://shop8899.1688.com/");
    for (const App::TShop &shop : s) {
        EXPECT_TRUE(QDir(m_folder.file("data/" + shop.ShopID)).exists());
        EXPECT_TRUE(QDir(m_folder.file("Log/" + shop.ShopID)).exists());
        EXPECT_EQ(shop.ItemCount, 3);
    }
    // The second shop's data folder is a sibling of the first, not nested inside it.
    EXPECT_FALSE(QDir(m_folder.file("data/" + s[0].ShopID + "/" + s[1].ShopID)).exists());
}

TEST_F(DownloadThreadTest, TitleOnlyReadsNoItemPage)
{
    DownItemOptions o = options(1, QStringLiteral("https://shop7788.1688.com/page/offerlist.htm"));
    o.OnlyTitleAndURL = true;
    run(o);
    // Title and address come from the list page alone, so no offer page is requested.
    EXPECT_EQ(AliFixtures::offerHits(m_market), 0);
    ASSERT_EQ(m_counters.saved, 3);
    const QVariantMap row = item(m_shopIds.value(0), "5002");
    EXPECT_EQ(row.value("title").toString(), "镀锌螺母 M6");
    EXPECT_EQ(row.value("ItemURL").toString(), "https://detail.1688.com/offer/5002.html");
    // Fields that only an offer page supplies stay 0.
    for (const char *column : {"category", "quantity", "shippingOption", "price"})
        EXPECT_EQ(row.value(column).toDouble(), 0) << column;
}

TEST_F(DownloadThreadTest, NoPicturesFetchesNone)
{
    DownItemOptions o = options(2, QStringLiteral("https://detail.1688.com/offer/5001.html"));
    o.DoNotDownPic = true;
    run(o);
    // Picture names are still worked out and stored, but no picture is fetched and none is
    // recorded as missing.
    EXPECT_EQ(m_market.hits("cbu01.alicdn.com", "/img/ibank/5001_1.jpg"), 0);
    EXPECT_EQ(missingPictures(), 0);
    EXPECT_EQ(item(m_shopIds.value(0), "5001").value("PicList").toString(), "5001_1.jpg;5001_2.jpg;");
}

TEST_F(DownloadThreadTest, CustomAreaDescription)
{
    DownItemOptions o = options(2, QStringLiteral("https://detail.1688.com/offer/5001.html"));
    o.DownloadCustomAreaDesc = true;
    run(o);
    // The custom-area text follows the normal description after a <br>.
    EXPECT_EQ(item(m_shopIds.value(0), "5001").value("description").toString(),
              "<p>不锈钢螺丝 M4 的描述 <img src=\"https://cbu01.alicdn.com/img/ibank/5001_d1.jpg\"></p>"
              "<br><div>定制区域 5001</div>");
}

TEST_F(DownloadThreadTest, EmptyDescriptionComesThroughTheBrowserWithTheCustomAreaOption)
{
    const QString empty = QStringLiteral("cb({\"offerDesc\":\"\",\"success\":true})");
    // The description service returns an empty offerDesc and the custom-area script returns 404
    // over HTTP, so only the browser can supply text.
    m_market.route("laputa.1688.com", AliFixtures::kDescTarget.arg("5001"), ::Test::FakeMarket::html(empty.toUtf8()));
    m_market.route("img.1688.com", "/desc/5001.js", ::Test::FakeMarket::html("", 404));
    ::Test::ScriptedBrowser browser;
    browser.setPage("https://img.1688.com/desc/5001.js",
                    {"<pre>cb({\"offerDesc\":\"<p>浏览器里的描述</p>\",\"success\":true})</pre>", ""});

    // Without the option the empty description is kept as it is.
    run(options(2, QStringLiteral("https://detail.1688.com/offer/5001.html")), &browser);
    EXPECT_EQ(item(m_shopIds.value(0), "5001").value("description").toString(), "");
    // Without the option an empty description is stored as it is and the browser is not used.
    EXPECT_TRUE(browser.navigations().isEmpty());

    DownItemOptions o = options(2, QStringLiteral("https://detail.1688.com/offer/5001.html"));
    o.DownloadCustomAreaDesc = true;
    run(o, &browser);
    // With the option the browser loads exactly one page: the custom-area script.
    EXPECT_EQ(browser.navigations(), QStringList({"https://img.1688.com/desc/5001.js"}));
    EXPECT_EQ(item(m_shopIds.value(0), "5001").value("description").toString(), "<p>浏览器里的描述</p>");
}

TEST_F(DownloadThreadTest, UnreadableDescriptionFailsTheItem)
{
    ::Test::FakeMarket::Response down;
    down.status = 503;
    m_market.route("laputa.1688.com", AliFixtures::kDescTarget.arg("5001"), down);
    run(options(2, QStringLiteral("https://detail.1688.com/offer/5001.html")));
    EXPECT_EQ(m_counters.failed, 1);
    EXPECT_TRUE(logged("....失败：读取宝贝描述失败："));
    // A description that cannot be read fails the whole item, so the item is not stored.
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(m_shopIds.value(0)), 0);
}

TEST_F(DownloadThreadTest, AListThatLinksToItselfEnds)
{
    QString page = AliFixtures::text("offerlist_2.htm");
    // Gives page 2 a "next" link to its own address.
    page.replace("<a class=\"current\" href=\"#\">2</a>",
                 "<a class=\"current\" href=\"#\">2</a><a class=\"next\" href=\"https://shop7788.1688.com/page/loop.htm\">下一页</a>");
    m_market.route(AliFixtures::kShopHost, "/page/loop.htm", AliFixtures::page(page));
    DownItemOptions o = options(1, QStringLiteral("https://shop7788.1688.com/page/loop.htm"));
    o.OnlyTitleAndURL = true;
    run(o);
    // The repeated address is caught before a second request is made.
    EXPECT_EQ(m_market.hits(AliFixtures::kShopHost, "/page/loop.htm"), 1);
    EXPECT_TRUE(logged("下一页地址已读过，本地址的列表到此为止：https://shop7788.1688.com/page/loop.htm"));
    // The whole-shop test gets 3 offers from two pages and the first list page holds 2, so this
    // page yields 1.
    EXPECT_EQ(m_counters.saved, 1);
}

TEST_F(DownloadThreadTest, StopEndsTheRunWithItsSummary)
{
    const QString lines = QStringLiteral("https://detail.1688.com/offer/5001.html\nhttps://detail.1688.com/offer/5002.html\n"
                                         "https://detail.1688.com/offer/5003.html");
    Ali1688::DownloadThread job(options(2, lines));
    job.setSleep([](int) {});
    // "停止" while the second address is about to be read.
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
        m_log << l;
        if (l.startsWith("准备下载第 2 个宝贝"))
            job.stop();
    });
    job.runHere();
    App::PicturePool::instance().waitForIdle(30000);
    // The third address is never requested.
    EXPECT_EQ(m_market.hits("detail.1688.com", "/offer/5003.html"), 0);
    EXPECT_EQ(job.counters().saved, 1);
    EXPECT_TRUE(logged("全部下载完成,共下载 1 个，成功 1 个， 失败 0 个。"));
    // A stopped run is unfinished, whatever it saved.
    EXPECT_EQ(job.ending(), App::Job::Ending::WithFailures);
}

TEST_F(DownloadThreadTest, FaultTable)
{
    using Market = ::Test::FakeMarket;
    const QString offer = QStringLiteral("https://detail.1688.com/offer/5001.html");
    const QString endless = QStringLiteral("https://shop7788.1688.com/page/endless.htm");
    struct Row {
        const char *name;
        int downType;
        QString lines;
        std::function<void(Market &)> fault;
        int saved;
        int failed;
        App::Job::Ending ending;
        int shops;               // shop rows left
        const char *logged;      // the line that tells why
        const char *notLogged;   // what stays out of the seller's log
        // The default check does nothing, so rows only need a check when there is something extra
        // to inspect.
        std::function<void(const ProgramFolder &)> check = [](const ProgramFolder &) {};
    };
    const Row rows[] = {
        {"offer page without an offer", 2, offer,
         [&](Market &m) { m.route("detail.1688.com", "/offer/5001.html", AliFixtures::page("<html><body>该商品已下架</body></html>")); },
         0, 1, App::Job::Ending::NothingDone, 0, "....失败：不是商品页面(没有商品编号、标题和价格)：https://detail.1688.com/offer/5001.html",
         "成功!",
         [&](const ProgramFolder &) {
             // Nothing is asked for an item that is none: no description.
             for (const Market::Request &r : m_market.requests())
                 EXPECT_NE(r.host, QStringLiteral("laputa.1688.com")) << r.target.toStdString();
         }},
        {"empty offer page", 2, offer, [&](Market &m) { m.route("detail.1688.com", "/offer/5001.html", Market::html("")); },
         0, 1, App::Job::Ending::NothingDone, 0, "读取宝贝地址失败: 网页返回的内容为空", "no browser for"},
        {"status page with headers", 2, offer,
         [&](Market &m) {
             // The extra header lets the row check where header text ends up: it is kept in the
             // saved page record but kept out of the log.
             Market::Response gone = Market::html("gone", 404);
             gone.headers << qMakePair(QByteArray("X-Trace"), QByteArray("t-5001"));
             m.route("detail.1688.com", "/offer/5001.html", gone);
         },
         0, 1, App::Job::Ending::NothingDone, 0, "读取宝贝地址失败: HTTP/1.1 404 Not Found（网页内容见页面记录 Failed_1.html）",
         "X-Trace",
         [](const ProgramFolder &folder) {
             QStringList logs;
             // Log is searched recursively, and exactly one Failed_1.html must exist.
             QDirIterator it(folder.file("Log"), {"Failed_1.html"}, QDir::Files, QDirIterator::Subdirectories);
             while (it.hasNext())
                 logs << QString::fromUtf8(folder.read(QDir(folder.path()).relativeFilePath(it.next())));
             ASSERT_EQ(logs.size(), 1);
             EXPECT_TRUE(logs[0].contains("X-Trace: t-5001")) << logs[0].toStdString();
         }},
        {"next-page address that changes on every page", 1, endless,
         [&](Market &m) {
             // Pages 2 to 20 each link to a new ?n= address, so repeated-address detection never
             // triggers.
             QList<Market::Response> pages;
             for (int k = 2; k <= 20; ++k)
                 pages << AliFixtures::page(QStringLiteral("<html><body><a class=\"next\" href=\"%1?n=%2\">下一页</a></body></html>")
                                                .arg(endless).arg(k));
             m.routeSequence(AliFixtures::kShopHost, "/page/endless.htm", pages);
         },
         0, 0, App::Job::Ending::NothingDone, 0, "连续 3 页未能读出任何宝贝，停止读取列表。", "已读 1000 页",
         [&](const ProgramFolder &) { EXPECT_EQ(m_market.hits(AliFixtures::kShopHost, "/page/endless.htm"), 3); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own ProgramFolder, and the row's check inspects that folder.
        ProgramFolder folder;
        m_market.clearRequests();
        // The shop is served again first, which undoes the previous row's fault; the row's fault
        // is applied after that so serveShop does not overwrite it.
        AliFixtures::serveShop(m_market);
        row.fault(m_market);
        m_log.clear();
        run(options(row.downType, row.lines));
        EXPECT_EQ(m_counters.saved, row.saved);
        EXPECT_EQ(m_counters.failed, row.failed);
        EXPECT_EQ(m_ending, row.ending);
        EXPECT_EQ(shops().size(), row.shops);
        // The number of item rows must equal the saved count, so no failed item leaves a row.
        EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), row.saved);
        EXPECT_TRUE(logged(row.logged)) << m_log.join('\n').toStdString();
        EXPECT_FALSE(logged(row.notLogged)) << m_log.join('\n').toStdString();
        row.check(folder);
    }
}

TEST_F(DownloadThreadTest, StoppedRunGoesOnWhereItStoppedWithoutSavingAnItemTwice)
{
    qint64 runId = 0;
    {
        Ali1688::DownloadThread job(options(0, AliFixtures::kShop));
        job.setSleep([](int) {});
        // "停止" right after the first item is saved.
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
            m_log << l;
            // Stops after the first item's success line, so exactly one item is saved before the
            // run ends.
            if (l.endsWith("....成功!"))
                job.stop();
        });
        job.runHere();
        App::PicturePool::instance().waitForIdle(30000);
        ASSERT_EQ(job.counters().saved, 1);
        // The run id is read while the job still exists, before the block ends.
        runId = job.runId();
    }
    ASSERT_GT(runId, 0);
    std::optional<App::RunEntry> entry = App::RunJournal(App::db()).find(runId);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, "1688/shop");
    EXPECT_EQ(entry->state, "stopped");
    // The journal keeps the addresses exactly as they were given.
    EXPECT_EQ(entry->addresses, AliFixtures::kShop);
    EXPECT_TRUE(logged(QStringLiteral("本次下载未全部完成，可以继续上次未完成的下载（记录 %1）。").arg(runId)));

    // The run's own options come back from the journal: none given here.
    m_market.clearRequests();
    m_log.clear();
    // Type 2 with no addresses would have nothing to download; the journal's stored kind and
    // addresses are used instead.
    Ali1688::DownloadThread again(options(2, QString()));
    again.setSleep([](int) {});
    again.setResume(runId);
    QObject::connect(&again, &App::Job::logLine, [this](const QString &l) { m_log << l; });
    again.runHere();
    App::PicturePool::instance().waitForIdle(30000);

    EXPECT_EQ(again.counters().saved, 2);
    EXPECT_EQ(again.ending(), App::Job::Ending::AllDone);
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(s[0].ShopID), 3);
    // Three distinct ids in the item rows means the item saved before the stop was not inserted
    // again.
    EXPECT_EQ(App::db().scalar("SELECT count(DISTINCT ItemID) FROM ItemInfo").toInt(), 3);
    // The saved offer is not read again; the two others are.
    EXPECT_EQ(m_market.hits("detail.1688.com", "/offer/5001.html"), 0);
    // Only offers 5002 and 5003 are read.
    EXPECT_EQ(AliFixtures::offerHits(m_market), 2);
    EXPECT_TRUE(logged("沿用上次已保存的宝贝 1 个，从第 1 行继续。"));
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "done");
    EXPECT_EQ(missingPictures(), 0);

    // A finished run is not run again.
    m_log.clear();
    Ali1688::DownloadThread third(options(2, QString()));
    third.setResume(runId);
    QObject::connect(&third, &App::Job::logLine, [this](const QString &l) { m_log << l; });
    third.runHere();
    // Resuming a run that is already done leaves the item count at 3.
    EXPECT_TRUE(logged(QStringLiteral("下载记录 %1 已经全部完成，无需继续。").arg(runId)));
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);

    // Another marketplace's run is not read with these options.
    const qint64 taobao = App::RunJournal(App::db()).begin("taobao/shop", "https://shop1.taobao.com/", "{}");
    App::RunJournal(App::db()).finish(taobao, App::RunState::Stopped);
    m_log.clear();
    Ali1688::DownloadThread other(options(2, QString()));
    other.setResume(taobao);
    QObject::connect(&other, &App::Job::logLine, [this](const QString &l) { m_log << l; });
    other.runHere();
    EXPECT_TRUE(logged(QStringLiteral("下载记录 %1 不是本平台的下载，不能在这里继续。").arg(taobao)));
    EXPECT_EQ(other.ending(), App::Job::Ending::NothingDone);
    // The refusal leaves the other marketplace's entry in its stopped state.
    EXPECT_EQ(App::RunJournal(App::db()).find(taobao)->state, "stopped");
}
