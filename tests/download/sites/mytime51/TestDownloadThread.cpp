// The 51mytime category download against the fake site over loopback: a real
// job, a real SQLite file in a throw-away program folder, real pictures.
#include "MyTimeFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/sites/mytime51/DownloadThread.h"

#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// Runs MyTime::DownloadThread synchronously through runHere, then keeps its log, counters, ending
// and run id for the assertions.
class MyTimeThreadTest : public ::testing::Test {
protected:
    // URLStr carries the category lines. On resume it is left empty and the journal entry supplies
    // the rest.
    DownItemOptions options(const QString &lines) const
    {
        DownItemOptions o;
        o.ShopType = 0;
        o.DownType = MyTime::KindCategory;
        o.URLStr = lines;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }
    void run(const DownItemOptions &o, qint64 resume = 0,
             const std::function<void(MyTime::DownloadThread &, const QString &)> &onLine = {})
    {
        MyTime::DownloadThread job(o);
        // Replaces the waits between requests with a no-op so the test does not sleep.
        job.setSleep([](int) {});
        // A nonzero id continues that journal entry instead of starting a new run.
        if (resume)
            job.setResume(resume);
        // Every log line is recorded; onLine also gets the job, so a test can stop it from a
        // particular line.
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
            m_log << l;
            if (onLine)
                onLine(job, l);
        });
        job.runHere();
        // Pictures are saved through the shared PicturePool, so wait up to 30 s for it to finish
        // before any file is checked.
        App::PicturePool::instance().waitForIdle(30000);
        m_counters = job.counters();
        m_ending = job.ending();
        m_runId = job.runId();
    }
    // Matches on the end of a line, so any prefix before the text is ignored.
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log)
            if (l.endsWith(text))
                return true;
        return false;
    }
    QList<App::TShop> shops() { return App::ShopStore(App::db()).list(); }
    // Finds the shop's row by its stored ItemURL. An empty map means no match, and value() on it
    // then gives empty or zero.
    QVariantMap item(const QString &shopId, const QString &url)
    {
        for (const QVariantMap &row : App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shopId)))
            if (row.value("ItemURL").toString() == url)
                return row;
        return {};
    }
    static QString goods(const char *id) { return QStringLiteral("http://www.51mytime.com/goods.php?id=") + QString::fromLatin1(id); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    Download::TDownItemThr::Counters m_counters;
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
    qint64 m_runId = 0;
};

} // namespace

TEST_F(MyTimeThreadTest, CategoryOfThreePagesBecomesOneShopNamedAfterIt)
{
    MyTimeFixtures::serve(m_market);
    run(options(MyTimeFixtures::kCategory));

    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopName, "手表");
    // The options say ShopType 0, yet the shop is stored as 5.
    EXPECT_EQ(s[0].ShopType, 5);
    EXPECT_EQ(s[0].ShopURL, MyTimeFixtures::kCategory);
    EXPECT_EQ(s[0].ItemCount, 4);
    // The format is running number, then place on the page / page number. "2 2/1" is the second
    // item, second on page 1.
    EXPECT_TRUE(logged("1 1/1 正在下载 男士手表"));
    EXPECT_TRUE(logged("2 2/1 正在下载 女士手表"));
    EXPECT_TRUE(logged("正在读取第 3/3 页的宝贝资料..."));
    // Page 3: the running number first, then its place on the page.
    EXPECT_TRUE(logged("4 1/3 正在下载 怀表"));
    EXPECT_TRUE(logged("下载完毕."));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    // The advertisement outside the list is no item.
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 4);

    const QVariantMap a = item(s[0].ShopID, goods("11"));
    EXPECT_EQ(a.value("ItemID").toString(), "MT011");
    EXPECT_EQ(a.value("title").toString(), "男士手表");
    EXPECT_DOUBLE_EQ(a.value("price").toDouble(), 268);
    EXPECT_EQ(a.value("quantity").toInt(), 35);
    // Neither auctionType nor prov appears on the item page, so the downloader fills them in
    // itself.
    EXPECT_EQ(a.value("auctionType").toString(), "b");
    EXPECT_EQ(a.value("prov").toString(), "北京");
    EXPECT_EQ(a.value("PicList").toString(), "");
    // A relative, backslash-separated path, named after the item number.
    EXPECT_EQ(a.value("LocalPic").toString(), "data\\" + s[0].ShopID + "\\MT011.jpg");
    EXPECT_TRUE(a.value("description").toString().contains("src=\"http://www.51mytime.com/images/desc/11.jpg\""));
    const QVariantMap b = item(s[0].ShopID, goods("12"));
    EXPECT_DOUBLE_EQ(b.value("price").toDouble(), 99.5);
    // The stock 有货 is no number and becomes 100.
    EXPECT_EQ(b.value("quantity").toInt(), 100);
    // No item number: the row keeps it empty, the picture takes the address's id.
    const QVariantMap c = item(s[0].ShopID, goods("13"));
    // The ID is MT011 for item 11 but empty here, since item 13's page has no number line.
    EXPECT_EQ(c.value("ItemID").toString(), "");
    EXPECT_EQ(c.value("LocalPic").toString(), "data\\" + s[0].ShopID + "\\13.jpg");
    // On disk the same files sit under data/<ShopID> with forward slashes.
    for (const QString &name : {"MT011.jpg", "MT012.jpg", "13.jpg", "MT014.jpg"})
        EXPECT_FALSE(QImage(m_folder.file("data/" + s[0].ShopID + "/" + name)).isNull()) << name.toStdString();
}

TEST_F(MyTimeThreadTest, OnePageCategoryAndASecondRunMakesASecondShop)
{
    // With a single page, no "正在读取第" page line may appear.
    MyTimeFixtures::serve(m_market, 1);
    run(options(MyTimeFixtures::kCategory));
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_TRUE(logged("1 1/1 正在下载 男士手表"));
    for (const QString &l : m_log)
        EXPECT_FALSE(l.contains("正在读取第")) << l.toStdString();
    // The same category run again becomes a second shop with its own id, not an update of the
    // first.
    run(options(MyTimeFixtures::kCategory));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 2);
    EXPECT_NE(s[0].ShopID, s[1].ShopID);
}

TEST_F(MyTimeThreadTest, StopEndsTheRunAndItGoesOnWhereItStopped)
{
    MyTimeFixtures::serve(m_market);
    // Stops on the first success line, so exactly one item is saved and fetched.
    run(options(MyTimeFixtures::kCategory), 0, [](MyTime::DownloadThread &job, const QString &l) {
        if (l.endsWith("....成功!"))
            job.stop();
    });
    EXPECT_EQ(m_counters.saved, 1);
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 1);
    EXPECT_FALSE(logged("下载完毕."));
    const qint64 runId = m_runId;
    std::optional<App::RunEntry> entry = App::RunJournal(App::db()).find(runId);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, "51mytime/category");
    EXPECT_EQ(entry->state, "stopped");

    m_market.clearRequests();
    // No address given; the run id alone brings back the category. The three remaining items are
    // fetched once each, and the shop reaches four.
    run(options(QString()), runId);
    EXPECT_EQ(m_counters.saved, 3);
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "done");
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopName, "手表");
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(s[0].ShopID), 4);
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 3);
}

TEST_F(MyTimeThreadTest, AFailedListPageIsLoggedAndReadAgainOnResume)
{
    MyTimeFixtures::serve(m_market);
    // Page 2 answers 503. The run saves page 1's two items, does not get to page 3's item, and
    // ends without AllDone.
    m_market.route(MyTimeFixtures::kHost, "/category.php?id=7&page=2", ::Test::FakeMarket::html("busy", 503));
    run(options(MyTimeFixtures::kCategory));
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_NE(m_ending, App::Job::Ending::AllDone);
    EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &l) {
        return l.contains("读取第 2 页失败：") && l.contains("category.php?id=7&page=2");
    }));
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 2);

    // The working page 2 is back. The resume then reads pages 2 and 3 and fetches just those two
    // items.
    m_market.route(MyTimeFixtures::kHost, "/category.php?id=7&page=2",
                   MyTimeFixtures::utf8(MyTimeFixtures::listPage(2)));
    m_market.clearRequests();
    const qint64 runId = m_runId;
    run(options(QString()), runId);
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 2);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shops()[0].ShopID), 4);
}
