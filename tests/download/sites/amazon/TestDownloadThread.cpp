// The Amazon download against the fake Amazon over loopback (HTTPS): a real
// job, a real SQLite file in a throw-away program folder, real pictures.
#include "AmazonFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/sites/amazon/DownloadThread.h"
#include "download/sites/amazon/Pages.h"
#include "support/ScriptedBrowser.h"

#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

class AmazonThreadTest : public ::testing::Test {
protected:
    void SetUp() override { AmazonFixtures::serve(m_market); }

    // kind goes to DownType and lines to URLStr, one address per line; fields carries site
    // settings such as the Amazon field keys. The data and log folders are created inside the
    // program folder.
    DownItemOptions options(int kind, const QString &lines, const QVariantMap &fields = {}) const
    {
        DownItemOptions o;
        o.ShopType = 0;
        o.DownType = kind;
        o.URLStr = lines;
        o.Fields = fields;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }
    void run(const DownItemOptions &o, Web::Browser *browser = nullptr)
    {
        // runHere runs the job on the calling thread. The sleep hook records each duration instead
        // of waiting, so waits can be checked without delay.
        Amazon::DownloadThread job(o);
        job.setBrowser(browser);
        job.setSleep([this](int ms) { m_sleeps << ms; });
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { m_log << l; });
        job.runHere();
        // Pictures are fetched by PicturePool apart from the job, so the test waits up to 30
        // seconds for it to go idle before looking at files.
        App::PicturePool::instance().waitForIdle(30000);
        m_counters = job.counters();
        m_ending = job.ending();
        m_runId = job.runId();
    }
    // Matches by line ending, so whatever the log puts before a message does not matter.
    bool logged(const QString &text) const
    {
        return std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &l) { return l.endsWith(text); });
    }
    // Searches the rows of every shop for the ItemID and gives an empty map when none matches.
    QVariantMap row(const QString &asin)
    {
        App::ItemStore store(App::db());
        for (const App::TShop &s : App::ShopStore(App::db()).list())
            for (const QVariantMap &r : store.rows(store.idsOfShop(s.ShopID)))
                if (r.value("ItemID").toString() == asin)
                    return r;
        return {};
    }
    int rows() { return App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    QList<int> m_sleeps;
    Download::TDownItemThr::Counters m_counters;
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
    qint64 m_runId = 0;
};

} // namespace

TEST(AmazonPages, PriceTextReadsAsItsDigitsAndPoint)
{
    // Only digits and the point count, so thousands commas and currency signs are dropped; text
    // with no digits gives -1.
    EXPECT_DOUBLE_EQ(Amazon::PriceOf("$1,234.56"), 1234.56);
    EXPECT_DOUBLE_EQ(Amazon::PriceOf("￥ 2,480"), 2480);
    EXPECT_DOUBLE_EQ(Amazon::PriceOf("n/a"), -1);
}

TEST_F(AmazonThreadTest, UsListOneRowPerFormatEachProductOnce)
{
    run(options(Amazon::KindList, AmazonFixtures::kSearch));
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_TRUE(shops[0].ShopName.startsWith("amazon_")) << shops[0].ShopName.toStdString();
    // Three formats and the wall clock; its second listing is not saved again.
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(m_counters.saved, 4);
    EXPECT_TRUE(logged("正在下载 (1) ==> Clocks (https://www.amazon.com/dp/B0HARD0001)"));
    EXPECT_TRUE(logged("...下载Kindle Edition 版本... (https://www.amazon.com/dp/B0KIND0001)"));
    EXPECT_TRUE(logged("当前页码为：2"));
    EXPECT_TRUE(logged("本次已经下载过此宝贝，此次跳过..."));
    EXPECT_TRUE(logged("--->下载完成! "));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    // The hardcover is both a list entry and the selected format, yet its page is fetched only
    // once.
    EXPECT_EQ(m_market.hits(AmazonFixtures::kUs, "/dp/B0HARD0001"), 1);   // the selected format's page is the product's

    EXPECT_DOUBLE_EQ(row("B0HARD0001").value("price").toDouble(), 9.99);   // the selected button's price
    EXPECT_DOUBLE_EQ(row("B0PAPE0001").value("price").toDouble(), 12.5);
    const QVariantMap wall = row("B000000002");
    EXPECT_DOUBLE_EQ(wall.value("price").toDouble(), 1234.56);
    // The page gives no quantity, and 500 is stored.
    EXPECT_EQ(wall.value("quantity").toInt(), 500);
    EXPECT_EQ(wall.value("title").toString(), "Wall Clock");
    EXPECT_EQ(wall.value("pictURL").toString(), "https://images.amazon.com/B000000002_main.jpg");
    // PicList holds file names rather than addresses, each followed by a semicolon.
    EXPECT_EQ(wall.value("PicList").toString(), "B000000002_1.jpg;B000000002_2.jpg;B000000002_3.jpg;B000000002_4.jpg;B000000002_5.jpg;");
    EXPECT_EQ(wall.value("description").toString(), "About Wall Clock");
    // All eight gallery pictures are downloaded, five listed.
    for (int n = 1; n <= 8; ++n)
        EXPECT_FALSE(QImage(m_folder.file(QStringLiteral("data/%1/B000000002_%2.jpg").arg(shops[0].ShopID).arg(n))).isNull()) << n;
    // The Japanese item wait is never applied on the US site.
    EXPECT_FALSE(m_sleeps.contains(Amazon::kJpItemWaitMs));
    // List pages and the last product page read stay in the run's page log.
    for (const char *name : {"page_1.htm", "page_2.htm"})
        EXPECT_TRUE(QFile::exists(m_folder.file("Log/" + shops[0].ShopID + "/" + name))) << name;
    // The last product page is kept as <ShopID>_1.htm.
    EXPECT_TRUE(QFile::exists(m_folder.file("Log/" + shops[0].ShopID + "/" + shops[0].ShopID + "_1.htm")));
}

TEST_F(AmazonThreadTest, OnlyKindleAndTheFilterOfEarlierRuns)
{
    // A row for the wall clock already exists in another shop, so the not-repeat filter skips it.
    App::ItemStore(App::db()).append({{"ShopID", "20200101000000000"}, {"ItemID", "B000000002"}, {"title", "旧的"}});
    QVariantMap f{{Amazon::kFieldOnlyKindle, "1"}, {Amazon::kFieldNotRepeat, "1"}};
    run(options(Amazon::KindItems, "https://www.amazon.com/dp/B0HARD0001\nhttps://www.amazon.com/dp/B000000002", f));
    EXPECT_TRUE(logged("Hardcover  版本，跳过不下载..."));
    EXPECT_TRUE(logged("Paperback  版本，跳过不下载..."));
    EXPECT_TRUE(logged("以前已经下载过此宝贝，此次跳过..."));
    EXPECT_EQ(rows(), 2);   // the earlier row and the Kindle edition
    EXPECT_FALSE(row("B0KIND0001").isEmpty());
    // With only-Kindle set, skipped formats are never fetched.
    EXPECT_EQ(m_market.hits(AmazonFixtures::kUs, "/dp/B0PAPE0001"), 0);
}

TEST_F(AmazonThreadTest, JapaneseProductWaitsFirstAndListsItsPictures)
{
    run(options(Amazon::KindItems, "https://www.amazon.co.jp/dp/B0JAPAN001", {{Amazon::kFieldSite, "jp"}}));
    EXPECT_EQ(m_counters.saved, 1);
    // With no wait setting, the default Japanese wait is recorded.
    EXPECT_TRUE(m_sleeps.contains(Amazon::kJpItemWaitMs));
    const QVariantMap r = row("B0JAPAN001");
    EXPECT_EQ(r.value("title").toString(), "置き時計 ア");
    EXPECT_DOUBLE_EQ(r.value("price").toDouble(), 2480);
    EXPECT_EQ(r.value("PicList").toString(), "B0JAPAN001_1.jpg;B0JAPAN001_2.jpg;");
    EXPECT_TRUE(r.value("description").toString().contains("<li>静音</li>"));
    // The description ends with a picture block: one img tag per gallery address, in order.
    EXPECT_TRUE(r.value("description").toString().endsWith(
        "<!--PicListDesc start--><img src=\"https://images.amazon.com/B0JAPAN001_1.jpg\" /><br>"
        "<img src=\"https://images.amazon.com/B0JAPAN001_2.jpg\" /><br>"));

    // The wait is a setting.
    m_sleeps.clear();
    App::db().exec("DELETE FROM ItemInfo");
    // An item-wait setting of 20 replaces the default wait.
    run(options(Amazon::KindItems, "https://www.amazon.co.jp/dp/B0JAPAN001",
                {{Amazon::kFieldSite, "jp"}, {Amazon::kFieldItemWait, "20"}}));
    EXPECT_TRUE(m_sleeps.contains(20));
    EXPECT_FALSE(m_sleeps.contains(Amazon::kJpItemWaitMs));
}

TEST_F(AmazonThreadTest, UnavailableProductIsAFailureAndNotSaved)
{
    // The page has no price and carries the unavailability text. The product fails, nothing is
    // saved, the run does not end all done, and the journal files the run as a US items run.
    m_market.route(AmazonFixtures::kUs, "/dp/B0GONE0001",
                   AmazonFixtures::utf8("<html><body>Pricing information not available.</body></html>"));
    run(options(Amazon::KindItems, "https://www.amazon.com/dp/B0GONE0001"));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &l) { return l.contains("...失败: 该商品信息不可用."); }));
    EXPECT_NE(m_ending, App::Job::Ending::AllDone);
    EXPECT_EQ(App::RunJournal(App::db()).find(m_runId)->kind, "amazon/us-items");
}

// With a browser, a Japanese product is read in it after the wait: the site
// answers the program's own requests with a robot check.
TEST_F(AmazonThreadTest, JapaneseProductIsReadInTheBrowserAfterTheWait)
{
    const QString url = QStringLiteral("https://www.amazon.co.jp/dp/B0JAPAN001");
    ::Test::FakeMarket::Response robot = AmazonFixtures::utf8(AmazonFixtures::robotCheck());
    robot.browserBody = AmazonFixtures::jpProduct().toUtf8();
    m_market.route(AmazonFixtures::kJp, "/dp/B0JAPAN001", robot);
    ::Test::ScriptedBrowser browser;
    browser.setLoader(m_market.browserLoader());
    run(options(Amazon::KindItems, url, {{Amazon::kFieldSite, "jp"}}), &browser);
    EXPECT_EQ(m_counters.saved, 1);
    // The browser navigates once, to the product address.
    EXPECT_EQ(browser.navigations(), QStringList{url});
    EXPECT_TRUE(logged("开始下载链接..." + url));
    // The wait comes before the read.
    ASSERT_FALSE(m_sleeps.isEmpty());
    // The first recorded sleep is the Japanese wait, so the wait comes before the browser read.
    EXPECT_EQ(m_sleeps.first(), Amazon::kJpItemWaitMs);
    EXPECT_EQ(row("B0JAPAN001").value("title").toString(), "置き時計 ア");
    int direct = 0;
    // Requests without the x-test-browser header are direct ones; none may reach the product.
    for (const auto &r : m_market.requests())
        direct += r.path == "/dp/B0JAPAN001" && !r.headers.contains("x-test-browser");
    EXPECT_EQ(direct, 0);

    // A browser that brings nothing back fails the product, saving nothing.
    App::db().exec("DELETE FROM ItemInfo");
    m_log.clear();
    ::Test::ScriptedBrowser empty;
    // The browser gives back an empty page marked false for this address.
    empty.setPage(url, {QString(), QString(), false});
    run(options(Amazon::KindItems, url, {{Amazon::kFieldSite, "jp"}, {Amazon::kFieldItemWait, "0"}}), &empty);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &l) {
        return l.contains("WEB读取该商品页地址失败：") && l.contains(url);
    }));
    EXPECT_NE(m_ending, App::Job::Ending::AllDone);
}

// "使用登录方式下载": the US list pages come from the browser, where the seller
// is logged in; the products are read directly. The Japanese site has no such mode.
TEST_F(AmazonThreadTest, LoginModeReadsTheListPagesInTheBrowser)
{
    ::Test::FakeMarket::Response signIn = AmazonFixtures::utf8("<html><body>Sign in</body></html>");
    // Direct requests get a sign-in page, while the browser gets list page 2: only the wall clock
    // and no next link, so one row is saved.
    signIn.browserBody = AmazonFixtures::listPage(2).toUtf8();
    m_market.route(AmazonFixtures::kUs, "/s?k=clock", signIn);
    ::Test::ScriptedBrowser browser;
    browser.setLoader(m_market.browserLoader());
    run(options(Amazon::KindList, AmazonFixtures::kSearch, {{Amazon::kFieldLogin, "1"}}), &browser);
    // Only the list page goes through the browser; the product itself is fetched directly.
    EXPECT_EQ(browser.navigations(), QStringList{AmazonFixtures::kSearch});
    EXPECT_EQ(m_counters.saved, 1);
    EXPECT_FALSE(row("B000000002").isEmpty());
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);

    // Nothing from the browser: the walk of that address ends, logged and failed.
    App::db().exec("DELETE FROM ItemInfo");
    m_log.clear();
    ::Test::ScriptedBrowser empty;
    // An empty, false browser result for the list address stops that walk at page 1, logs it with
    // the address and fails the run.
    empty.setPage(AmazonFixtures::kSearch, {QString(), QString(), false});
    run(options(Amazon::KindList, AmazonFixtures::kSearch, {{Amazon::kFieldLogin, "1"}}), &empty);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &l) {
        return l.startsWith("WEB读取第1页地址失败：") && l.endsWith("(https://www.amazon.com/s?k=clock)");
    }));
    EXPECT_NE(m_ending, App::Job::Ending::AllDone);
}
