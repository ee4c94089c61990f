// The download job against the fake shop over loopback: a real job, a real
// SQLite file in a throw-away program folder, real HTTP(S).
#include "FullShop.h"
#include "ShopFixtures.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/ReadShop.h"
#include "support/ScriptedBrowser.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Taobao;

namespace {

// Each test gets a new fixture, so each test has its own program folder and its own market. run()
// copies the job's log, counters, summary and shop ids into members, and the assertions read those
// members.
class ReadShopTest : public ::testing::Test {
protected:
    // Serves the standard shop before every test body runs. Tests that need other answers add or
    // change routes on m_market after this.
    void SetUp() override { ShopFixtures::serveShop(m_market); }

    // The data and Log folders come from ensureAppDir. The tests then find them under m_folder as
    // "data/..." and "Log/...". The retry flag is off here, and only
    // UnreadableShopPagesLeaveNoShopRow turns it back on.
    DownloadOptions options() const
    {
        DownloadOptions o;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.IERetryWhenException = false;
        return o;
    }

    // Runs the job on this thread and keeps its log.
    void run(TReadShop &job)
    {
        // There is no connection type or context object here. Because runHere() emits on this same
        // thread, each line is appended to m_log as soon as it is logged.
        QObject::connect(&job, &App::Job::logLine, [this](const QString &l) { m_log << l; });
        job.runHere();
        // The job can return while pictures are still being fetched. Waiting up to 30 s lets the
        // file and count checks that follow see every picture.
        PicturePool::instance().waitForIdle(30000);
    }
    // A no-op sleep makes the job's waits between requests cost nothing. The counters, summary and
    // shop ids are copied out before the job is destroyed at the end of this scope.
    void run(const DownloadOptions &o)
    {
        TReadShop job(o);
        job.setSleep([](int) {});
        run(job);
        m_counters = job.counters();
        m_summary = job.summary();
        m_shopIds = job.shopIds();
    }
    // This is a substring match against each logged line, so a caller can pass the fixed front of
    // a message whose tail varies.
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log)
            if (l.contains(text))
                return true;
        return false;
    }
    QList<App::TShop> shops() { return App::ShopStore(App::db()).list(); }
    // The `ItemCount` column as stored (the shop list shows the counted items instead).
    static int storedItemCount(const QString &shopId)
    {
        return App::db().scalar(QStringLiteral("select ItemCount from ShopInfo where ShopID=?"), {shopId}).toInt();
    }

    // Test paths such as "data/<ShopID>" are resolved inside this folder with file().
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    // These three hold the results of the most recent run(const DownloadOptions &). Tests that
    // build their own job read the job directly instead.
    RunCounters m_counters;
    QString m_summary;
    QStringList m_shopIds;
};

} // namespace

TEST_F(ReadShopTest, WholeShopOverTwoListPagesWithFilters)
{
    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    // KeywordsList acts as a black list: an entry whose text contains "山寨" is refused before its
    // page is fetched.
    o.KeywordsList = {QStringLiteral("山寨")};
    run(o);

    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopName, "示例数码专营店");
    EXPECT_EQ(s[0].ShopURL, "https://shop123456.taobao.com/");
    EXPECT_EQ(s[0].ShopIM, "示例掌柜");
    EXPECT_EQ(s[0].ShopClass, 1);
    EXPECT_TRUE(QDir(m_folder.file("data/" + s[0].ShopID)).exists());
    EXPECT_TRUE(QDir(m_folder.file("Log/" + s[0].ShopID)).exists());

    // Seven entries on two pages: the repeat on page 1 and the black-listed one are not fetched.
    EXPECT_EQ(m_counters.FCurIndex, 7);
    EXPECT_EQ(ShopFixtures::itemHits(m_market), 5);
    // The second list page is reached through the asynchronous search address, and that address is
    // asked for exactly once.
    EXPECT_EQ(m_market.hits(ShopFixtures::kShopHost, "/i/asynSearch.htm"), 1);
    EXPECT_TRUE(logged("共有 2 页宝贝。"));
    EXPECT_TRUE(logged("...该宝贝本次已经下载过,自动忽略重复显示的宝贝."));
    EXPECT_TRUE(logged("...该宝贝包含黑名单关键字\"山寨\",拒绝下载!"));
    EXPECT_EQ(m_counters.FDownloadCount, 5);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(s[0].ShopID), 5);
    // Worked example: all 7 entries are counted, 5 succeed and 0 fail. The two skipped entries are
    // in the total but count as neither a success nor a failure.
    EXPECT_TRUE(m_summary.startsWith("程序执行完毕，共下载 7 个宝贝, 成功 5 个，失败 0 个\n程序起始于 "))
        << m_summary.toStdString();

    // The page addresses are kept in the Log folder under the shop's key.
    const QString pages = QString::fromUtf8(m_folder.read("Log/" + s[0].ShopID + ".txt"));
    EXPECT_TRUE(pages.contains("第1页地址：https://shop123456.taobao.com/category.htm?")) << pages.toStdString();
    // Page 2 is logged as a "2次转向" address, which is the asynchronous search target reached after
    // the category page.
    EXPECT_TRUE(pages.contains("第2页2次转向地址：https://shop123456.taobao.com/i/asynSearch.htm?"));
}

// Here the job runs on its own thread through start(), and wait(0) polls it without blocking. Each
// pass takes a fresh pageLog() while the job may be appending to it.
TEST_F(ReadShopTest, PageListCanBeReadWhileTheWalkWritesIt)
{
    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    TReadShop job(o);
    job.setSleep([](int) {});
    job.start();
    // Every look from outside is a consistent list that only ever grows.
    QStringList seen;
    while (!job.wait(0)) {
        const QStringList now = job.pageLog();
        // A snapshot may only add lines. The earlier lines must come back unchanged and in the
        // same order, and each line begins with the page prefix "第".
        ASSERT_GE(now.size(), seen.size());
        ASSERT_EQ(now.mid(0, seen.size()), seen);
        for (const QString &line : now)
            ASSERT_TRUE(line.startsWith(QStringLiteral("第"))) << line.toStdString();
        seen = now;
    }
    // The final list is read only after the job and the picture pool are done. It must still
    // extend the last snapshot taken during the run.
    PicturePool::instance().waitForIdle(30000);
    const QStringList final = job.pageLog();
    EXPECT_EQ(final.mid(0, seen.size()), seen);
    EXPECT_TRUE(std::any_of(final.begin(), final.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("第2页2次转向地址：")); }))
        << final.join('\n').toStdString();
}

TEST_F(ReadShopTest, LimitsAndStartPage)
{
    // Each case sets the start page, an item limit and a limit kind (0 = whole run, 1 = per
    // address line) as used below. It also gives the item-page hits expected, the entries saved,
    // and a log line that proves which limit ended the run.
    struct Case { int start; int count; int type; bool onlyTitle; int hits; int saved; const char *line; };
    const Case cases[] = {
        {2, 100000, 0, false, 3, 3, "共有 2 页宝贝。"},                      // pages 2..2 only
        {1, 2, 0, false, 2, 2, "已下载到设定的宝贝数量，程序停止下载!"},     // total limit
        {1, 2, 1, false, 2, 2, "当前链接已经下载够 2 个，退出下载。"},      // per-line limit
        {1, 100000, 0, true, 0, 6, "开始分析本页面宝贝列表..."},            // titles and addresses only
    };
    // Worked cases. Starting at page 2 reads only page 2's three entries. A limit of 2 stops after
    // two item pages, for either limit kind. Titles-only saves all 6 entries without fetching any
    // item page, so hits are 0 but saved is 6.
    for (const Case &c : cases) {
        ProgramFolder folder;
        // The request record and the log are cleared so each case's counts cover that case alone.
        m_market.clearRequests();
        m_log.clear();
        DownloadOptions o = options();
        o.ShopURL = ShopFixtures::kShop;
        o.PageNum_Start = c.start;
        o.DItemCount = c.count;
        o.DItemCountType = c.type;
        o.OnlyTitleAndURL = c.onlyTitle;
        run(o);
        EXPECT_EQ(ShopFixtures::itemHits(m_market), c.hits) << c.line;
        EXPECT_EQ(m_counters.FDownloadCount, c.saved) << c.line;
        EXPECT_TRUE(logged(QString::fromUtf8(c.line))) << c.line;
    }
}

// Two runs share one set of options. The first uses a seller name the search does not know; the
// second uses the example seller. Only the second run yields a shop.
TEST_F(ReadShopTest, SellerNameLookup)
{
    DownloadOptions o = options();
    o.DownloadByWW = true;
    o.WW = QStringLiteral("没有这个人");
    o.ShopURL = QStringLiteral("https://shop00000.taobao.com/");
    run(o);
    // The unknown name ends the run without a shop row. The page that was read is kept as
    // Log/readshop.htm.
    EXPECT_TRUE(logged("这个旺旺没有店铺或者读取店铺资料失败：")) << m_log.join('\n').toStdString();
    EXPECT_TRUE(shops().isEmpty());
    EXPECT_TRUE(m_folder.exists("Log/readshop.htm"));

    m_log.clear();
    o.WW = QStringLiteral("示例卖家");
    run(o);
    EXPECT_TRUE(logged("正在搜索店铺..."));
    EXPECT_TRUE(logged("店铺地址：https://shop123456.taobao.com/"));
    ASSERT_EQ(shops().size(), 1);
    // Once the search has given the shop address, the run walks the same seven entries as a direct
    // shop download.
    EXPECT_EQ(m_counters.FCurIndex, 7);
    // The name travels UTF-8 form-encoded.
    EXPECT_EQ(m_market.hits("shopsearch.taobao.com", "/search"), 2);
    bool encoded = false;
    for (const auto &r : m_market.requests())
        encoded = encoded || r.target.contains("q=%E7%A4%BA%E4%BE%8B%E5%8D%96%E5%AE%B6&");
    EXPECT_TRUE(encoded);
}

TEST_F(ReadShopTest, SplitSaveWithThreeShopAddresses)
{
    // There are four text lines: one named "店A=", two plain addresses, and a blank one. The blank
    // line is skipped, so only three addresses are numbered.
    const QString lines = QStringLiteral("店A=https://shop123456.taobao.com\n"
                                         "https://shop123456.taobao.com/\n"
                                         "\n"
                                         "https://shop123456.taobao.com");
    for (const bool split : {true, false}) {
        ProgramFolder folder;
        DownloadOptions o = options();
        // A new download from a list of shop addresses. SplitSave chooses one shop row per line or
        // a single row for the whole list.
        o.isNewDown = true;
        o.NewDownType = NewDownShopUrl;
        o.URList = lines;
        o.SplitSave = split;
        o.OnlyTitleAndURL = true;
        run(o);
        const QList<App::TShop> s = shops();
        if (split) {
            ASSERT_EQ(s.size(), 3);
            // A line written "name=address" gives its shop the name followed by "_" and the shop's
            // id. A plain line takes its name from the shop page.
            EXPECT_EQ(s[0].ShopName, "店A_" + s[0].ShopID);
            EXPECT_EQ(s[1].ShopName, "示例数码专营店");
            EXPECT_EQ(storedItemCount(s[1].ShopID), 6);   // "宝贝数量：6" on the shop page
        } else {
            ASSERT_EQ(s.size(), 1);
            // Unsplit, the one row is named after the number of addresses, which is 3 here.
            EXPECT_EQ(s[0].ShopName, "店铺地址3个");
            EXPECT_EQ(s[0].ShopURL, "https://shop123456.taobao.com");
            // Made before any shop page was read; the lines' pages leave it alone.
            EXPECT_EQ(storedItemCount(s[0].ShopID), 0);
            // The run's repeat filter keeps one copy of each item across the lines.
            EXPECT_EQ(App::ItemStore(App::db()).countOfShop(s[0].ShopID), 6);
        }
        // The third address is the fourth text line, yet it is logged as the 3rd, because the
        // blank line is not counted.
        EXPECT_TRUE(logged("正在读取第3个地址\"https://shop123456.taobao.com\"的店铺资料..."));
    }
}

TEST_F(ReadShopTest, CategoryListFollowsNextPageLinks)
{
    DownloadOptions o = options();
    o.DownloadType = DownloadCategory;
    // The category target starts with "/" and kShop ends with one. mid(1) drops the first so the
    // address has a single slash, and the same address serves as both shop and category.
    o.ShopURL = o.CatURL = ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1);
    o.CatName = QStringLiteral("我的分类");
    o.OnlyTitleAndURL = true;
    run(o);
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopName, "我的分类");
    // A category download stores its row under the category name with ShopType 5.
    EXPECT_EQ(s[0].ShopType, 5);
    EXPECT_TRUE(logged("读取成功,当前页码为: 1, 总页数：2"));
    EXPECT_TRUE(logged("读取成功,当前页码为: 2, 总页数：2"));
    // The second page is reached through the first page's next-page link, and it is fetched
    // exactly once.
    EXPECT_EQ(ShopFixtures::targetHits(m_market, "/category.htm?pageNo=2&search=y"), 1);
    EXPECT_EQ(m_counters.FDownloadCount, 6);
}

// A next-page link back to the page itself would be followed for ever.
TEST_F(ReadShopTest, CategoryPageThatLinksToItselfEndsTheWalk)
{
    // The "no next page" marker on page 2 is swapped for a link back to page 2. That link differs
    // from the fetched address only in "pageno" case and "&amp;". The quotes are
    // backslash-escaped, as in the fixture text.
    const QString loop = ShopFixtures::text(QStringLiteral("list_async2.htm"))
                             .replace(QStringLiteral("<span class=\\\"page-end\\\">下一页<b class=\\\"icon\\\"></b></span>"),
                                      QStringLiteral("<a class=\\\"page-next\\\" href=\\\"//shop123456.taobao.com/"
                                                     "category.htm?pageno=2&amp;search=y\\\">下一页</a>"));
    // If the replace found nothing, the page would have no link and the test would pass without
    // any loop.
    ASSERT_TRUE(loop.contains("page-next"));
    m_market.route(ShopFixtures::kShopHost, "/i/asynSearch.htm", ::Test::FakeMarket::html(::Test::FakeMarket::gbk(loop)));
    DownloadOptions o = options();
    o.DownloadType = DownloadCategory;
    o.ShopURL = o.CatURL = ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1);
    o.CatName = QStringLiteral("我的分类");
    o.OnlyTitleAndURL = true;
    run(o);
    // Page 2 is still read only once. The log line shows the link was taken as already read, and
    // no entry failed.
    EXPECT_EQ(ShopFixtures::targetHits(m_market, "/category.htm?pageNo=2&search=y"), 1);
    EXPECT_TRUE(logged("下一页地址已读过，本地址的列表到此为止：")) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_counters.FDownloadCount, 6);
    EXPECT_EQ(m_counters.FFailCount, 0);
}

TEST_F(ReadShopTest, CategoryPageWhoseEntriesAreAllFilteredIsReadOnceAndTheWalkGoesOn)
{
    DownloadOptions o = options();
    o.DownloadType = DownloadCategory;
    o.ShopURL = o.CatURL = ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1);
    o.CatName = QStringLiteral("我的分类");
    o.OnlyTitleAndURL = true;
    // These keywords black-list three of the six entries, enough to filter every entry on one list
    // page. That page must still count as read, and the walk must go on to the other page.
    o.KeywordsList = {QStringLiteral("连衣裙"), QStringLiteral("衬衫"), QStringLiteral("牛仔裤")};
    run(o);
    EXPECT_EQ(ShopFixtures::targetHits(m_market, ShopFixtures::categoryTarget(1)), 1);
    EXPECT_EQ(ShopFixtures::targetHits(m_market, "/category.htm?pageNo=2&search=y"), 1);
    // A page whose entries are all filtered must not be logged as a failed list read.
    EXPECT_FALSE(logged("该页貌似读取宝贝列表失败"));
    EXPECT_EQ(m_counters.FDownloadCount, 3);
}

TEST_F(ReadShopTest, ItemAddressList)
{
    DownloadOptions o = options();
    o.DownloadType = DownloadItemList;
    // Four lines: a good item, a line that is not an address, a blank, and id 9999, which the
    // market does not serve. The bad line is logged by its number, 2; the blank is passed over
    // silently.
    o.Items = QStringLiteral("https://item.taobao.com/item.htm?id=1001\nnot an address\n\nhttps://item.taobao.com/item.htm?id=9999\n");
    run(o);
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    // An item-list download stores ShopClass 6 under a "宝贝列表_" name.
    EXPECT_EQ(s[0].ShopClass, 6);
    EXPECT_TRUE(s[0].ShopName.startsWith("宝贝列表_"));
    EXPECT_TRUE(logged("2:  地址不正确,跳过!"));
    EXPECT_EQ(m_counters.FDownloadCount, 1);
    EXPECT_EQ(m_counters.FFailCount, 1);
    // Id 9999 is the one failure, and the summary lists it under the failed page addresses.
    EXPECT_TRUE(m_summary.contains("下载失败的宝贝或列表：\n读取失败的页面地址：https://item.taobao.com/item.htm?id=9999"))
        << m_summary.toStdString();
}

TEST_F(ReadShopTest, StopDuringTheListStillPrintsTheSummary)
{
    ::Test::FakeMarket::Response slow = ::Test::FakeMarket::html(
        ::Test::FakeMarket::gbk(ShopFixtures::itemPage("1001", "红色连衣裙", "1", 0)));
    // The 300 ms delay keeps the first item's page in flight while stop() is called.
    slow.delayMs = 300;
    m_market.route("item.taobao.com", "/item.htm?id=1001&rn=abc", slow);
    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    TReadShop job(o);
    job.setSleep([](int) {});
    // With a direct connection, stop() runs on the job's thread the moment the first "正在下载 " line
    // is logged, before that item's answer arrives.
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &l) {
        if (l.contains("正在下载 "))
            job.stop();
    }, Qt::DirectConnection);
    job.start();
    ASSERT_TRUE(job.wait(30000));
    // Only the first item was asked for, yet the summary is still printed and counts that one
    // entry.
    EXPECT_EQ(ShopFixtures::itemHits(m_market), 1);
    EXPECT_EQ(job.counters().FCurIndex, 1);
    EXPECT_TRUE(job.summary().startsWith("程序执行完毕，共下载 1 个宝贝, 成功 ")) << job.summary().toStdString();
}

TEST_F(ReadShopTest, StopWhileAnItemPageHangsEndsTheRunAndStoresNothingOfTheItem)
{
    ::Test::FakeMarket::Response hang;
    // A hanging route never answers. The run can end only through stop().
    hang.hang = true;
    m_market.route("item.taobao.com", "/item.htm?id=1001&rn=abc", hang);
    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    TReadShop job(o);
    QObject::connect(&job, &App::Job::logLine, &job, [this](const QString &l) { m_log << l; }, Qt::DirectConnection);
    job.start();
    // Stop is sent only once the hung request has reached the market, so the stop lands during
    // that item's fetch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShopFixtures::itemHits(m_market) > 0; }, 30000));
    job.stop();
    // The job must end within 5 s even though the request never completes.
    ASSERT_TRUE(job.wait(5000));

    EXPECT_TRUE(logged("...已停止，本宝贝未保存")) << m_log.join(u'\n').toStdString();
    EXPECT_EQ(job.counters().FDownloadCount, 0);
    EXPECT_EQ(job.counters().FFailCount, 0);
    EXPECT_TRUE(job.summary().startsWith("程序执行完毕，共下载 1 个宝贝, 成功 0 个，失败 0 个")) << job.summary().toStdString();
    // A stopped item is neither a success nor a failure, so no row is written for it.
    EXPECT_EQ(App::db().scalar(QStringLiteral("select count(*) from ItemInfo")).toInt(), 0);
    ASSERT_TRUE(PicturePool::instance().waitForIdle(10000));
    QDirIterator files(o.DataPath, {"1001*"}, QDir::Files, QDirIterator::Subdirectories);
    // gtest evaluates the streamed message only when the check fails, so next() is called only
    // when a leftover 1001 file exists.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

TEST_F(ReadShopTest, RestrictedListPageGoesThroughTheBrowser)
{
    ::Test::FakeMarket::Response restricted = ::Test::FakeMarket::html(::Test::FakeMarket::restrictionPage());
    restricted.browserBody = ::Test::FakeMarket::gbk(ShopFixtures::text("list_page1.htm"));
    m_market.route(ShopFixtures::kShopHost, ShopFixtures::categoryTarget(1), restricted);
    ::Test::ScriptedBrowser browser;
    browser.setLoader(m_market.browserLoader());

    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    o.OnlyTitleAndURL = true;
    TReadShop job(o);
    job.setSleep([](int) {});
    job.setBrowser(&browser);
    run(job);
    // The browser must have been sent to page 1's full address. That page's six entries are then
    // saved from the browser's copy.
    EXPECT_TRUE(browser.navigations().contains(ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1)))
        << browser.navigations().join('\n').toStdString();
    EXPECT_EQ(job.counters().FDownloadCount, 6);
}

TEST_F(ReadShopTest, MaliciousItemIdStaysInsideTheShopFolder)
{
    QString evil = ShopFixtures::itemPage("666", "恶意宝贝", "9.90", 2);
    // The hidden item_id field is given a value with "../" parts, while the page and its pictures
    // stay routed under id 666.
    evil.replace("name=\"item_id\" value=\"666\"", "name=\"item_id\" value=\"../../x\"");
    m_market.route("item.taobao.com", "/item.htm?id=666", ::Test::FakeMarket::html(::Test::FakeMarket::gbk(evil)));
    const QByteArray jpeg = ShopFixtures::picture(50, 50, "JPG");
    for (const char *p : {"/bao/uploaded/i1/666_1.jpg", "/bao/uploaded/i1/666_2.jpg"})
        m_market.route("img.alicdn.com", p, ShopFixtures::image(jpeg));

    // The check runs with picture folders per item both off and on, since each setting builds its
    // paths differently.
    for (const bool picSep : {false, true}) {
        ProgramFolder folder;
        DownloadOptions o = options();
        o.DownloadType = DownloadItemList;
        o.Items = QStringLiteral("https://item.taobao.com/item.htm?id=666");
        o.ItemPicSep = picSep;
        run(o);
        ASSERT_EQ(m_counters.FDownloadCount, 1);
        // cleanPath folds away any "." and ".." parts. The trailing "/" keeps a sibling folder
        // whose name merely starts with the shop id from passing the prefix check.
        const QString shopDir = QDir::cleanPath(folder.file("data/" + m_shopIds.value(0))) + u'/';
        int pictures = 0;
        QDirIterator it(folder.path(), {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = QDir::cleanPath(it.next());
            EXPECT_TRUE(f.startsWith(shopDir)) << f.toStdString();
            ++pictures;
        }
        // At least the two gallery pictures must have been written, so the loop above had real
        // files to check.
        EXPECT_GE(pictures, 2);
    }
}

TEST_F(ReadShopTest, PageThatStillNeedsAPersonFailsItsFetch)
{
    ::Test::FakeMarket::Response restricted = ::Test::FakeMarket::html(::Test::FakeMarket::restrictionPage());
    // The browser path also ends on the restriction page, so the page can never be read.
    restricted.browserBody = ::Test::FakeMarket::restrictionPage();   // the browser gets the login page too
    const QString page1 = ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1);
    m_market.route(ShopFixtures::kShopHost, ShopFixtures::categoryTarget(1), restricted);
    ::Test::ScriptedBrowser browser;   // nobody there: "停止" for every request to act
    browser.setLoader(m_market.browserLoader());

    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    TReadShop job(o);
    job.setSleep([](int) {});
    job.setBrowser(&browser);
    run(job);
    // The user was asked exactly once. With nobody to act, the page fetch fails instead of
    // retrying.
    EXPECT_EQ(browser.userMessages().size(), 1);
    EXPECT_TRUE(logged("读取宝贝列表失败: ")) << m_log.join('\n').toStdString();
    // Without a list, no item page is reached. The summary names page 1 as the failed page
    // address.
    EXPECT_EQ(ShopFixtures::itemHits(m_market), 0);
    EXPECT_TRUE(job.summary().contains("下载失败的宝贝或列表：\n读取失败的页面地址：" + page1)) << job.summary().toStdString();
}

TEST_F(ReadShopTest, EveryItemPageAndPictureIsAskedForOnce)
{
    // The phone-profile description asks for the item page a second time on
    // purpose (another agent, another answer); off here, every request left is
    // the crawl's own.
    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    o.DownloadWirelessDesc = false;
    run(o);
    ASSERT_EQ(m_counters.FDownloadCount, 6);

    // Requests are counted per exact target, so a second fetch of any item page or picture shows
    // up as a value above 1.
    QMap<QString, int> itemPages, pictures;
    for (const auto &r : m_market.requests()) {
        if (r.host == QLatin1String("item.taobao.com"))
            ++itemPages[r.target];
        else if (r.host == QLatin1String("img.alicdn.com"))
            ++pictures[r.target];
    }
    EXPECT_EQ(itemPages.size(), 6);
    EXPECT_EQ(pictures.size(), 12);   // two gallery pictures an item; the first is the main picture too
    for (const QMap<QString, int> *asked : {&itemPages, &pictures})
        for (auto it = asked->begin(); it != asked->end(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    // The main picture still gets its own file, with the first gallery picture's bytes.
    const QString data = "data/" + m_shopIds.value(0) + "/";
    for (const ShopFixtures::Item &item : ShopFixtures::kItems) {
        const QString id = QString::fromLatin1(item.id);
        // The main picture is written under the item id itself and must hold the same bytes as
        // "<id>_1.jpg", even though that picture was requested only once.
        const QByteArray main = m_folder.read(data + id + ".jpg");
        EXPECT_FALSE(main.isEmpty()) << item.id;
        EXPECT_EQ(main, m_folder.read(data + id + "_1.jpg")) << item.id;
    }
}

TEST_F(ReadShopTest, RealisticItemsShowInTheItemList)
{
    // The realistic pages replace the standard ones. Their shop yields four items.
    FullShop::serve(m_market);
    DownloadOptions o = options();
    o.ShopURL = ShopFixtures::kShop;
    run(o);
    EXPECT_TRUE(m_summary.startsWith("程序执行完毕，共下载 4 个宝贝, 成功 4 个，失败 0 个")) << m_log.join('\n').toStdString();
    // Descriptions, SKU data, mobile descriptions: nothing went missing on the way.
    EXPECT_FALSE(logged("出错") || logged("失败:")) << m_log.join('\n').toStdString();
    ASSERT_EQ(m_shopIds.size(), 1);
    // These helpers check what the main window lists and what picture files exist for the shop.
    FullShop::expectListedInMainWindow(m_shopIds[0]);
    FullShop::expectPicturesOnDisk(m_folder.file("data/" + m_shopIds[0]));
}

TEST_F(ReadShopTest, OverseasNoticeWhenTheFirstItemLandsOnTheWorldSite)
{
    const QStringList notice = {
        "程序检测到您可能在海外,可能下载的宝贝会有乱码，下载前请先手工操作以下步骤：",
        "1. 手工点本下载窗口右上角的“淘宝网页”选卡，在地址里输入您要下载的网页，点击打开。",
        "2. 手工打开任意一个宝贝地址。",
        "3. 如网页左上角显示是在海外，请选择回国内市场。如无显示则跳过此步骤。",
        "4. 重新下载宝贝即可。"};
    // redirected names the item whose page redirects to the world site. shown says whether the
    // overseas notice must appear.
    struct Case { const char *redirected; bool onlyTitle; bool shown; };
    const Case cases[] = {
        {"1001", false, true},    // the run's first item
        {"1003", false, false},   // a later one: the first item decided already
        {"1001", true, false},    // titles and addresses only: no item page is read
    };
    for (const Case &c : cases) {
        ProgramFolder folder;
        ::Test::FakeMarket market;
        ShopFixtures::serveShop(market);
        const QString id = QString::fromLatin1(c.redirected);
        ::Test::FakeMarket::Response moved;
        moved.status = 302;
        // A 302 answer sends the item request on to the world site, whose page is the fixture's
        // item page.
        moved.headers = {{"Location", QStringLiteral("https://world.taobao.com/item/%1.htm").arg(id).toUtf8()}};
        market.route("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(id), moved);
        market.route("world.taobao.com", QStringLiteral("/item/%1.htm").arg(id),
                     ShopFixtures::page(QStringLiteral("item.htm")));
        m_log.clear();
        DownloadOptions o = options();
        o.ShopURL = ShopFixtures::kShop;
        // The limit of 3 keeps each run to the first three entries, and 1003 is still among them.
        o.DItemCount = 3;
        o.OnlyTitleAndURL = c.onlyTitle;
        run(o);
        // Each case must reach exactly three entries, or its notice check would prove nothing.
        ASSERT_EQ(m_counters.FCurIndex, 3) << c.redirected;
        const qsizetype at = m_log.indexOf(notice.first());
        EXPECT_EQ(at >= 0, c.shown) << c.redirected;
        if (at >= 0) {
            // The notice must appear as five consecutive lines in this order, and only once per
            // run.
            EXPECT_EQ(m_log.mid(at, notice.size()), notice);
            EXPECT_EQ(m_log.count(notice.first()), 1);
        }
    }
}

TEST_F(ReadShopTest, ItemExceptionKeepsTheLastAnswerHeaders)
{
    ::Test::FakeMarket::Response broken = ::Test::FakeMarket::html("busy", 500);
    // The trace header and the cookie header let the saved headers be checked for what is kept and
    // what is masked.
    broken.headers = {{"X-Trace", "t-1001"}, {"Set-Cookie", "sid=secret-1001; Path=/"}};
    m_market.route("item.taobao.com", "/item.htm?id=1001&rn=abc", broken);
    DownloadOptions o = options();
    o.isNewDown = true;
    o.NewDownType = NewDownShopUrl;
    o.URList = ShopFixtures::kShop;
    o.DownloadWirelessDesc = false;
    TReadShop job(o);
    // A fault inside the item fetch: the wait before its one list-driven retry throws.
    bool thrown = false;
    // The hook throws on the first 600 ms wait only. That wait comes before the list-driven retry
    // of the failed item page, so the fault lands inside the item fetch.
    job.setSleep([&](int ms) {
        if (ms == 600 && !thrown) {
            thrown = true;
            throw std::runtime_error("网络中断");
        }
    });
    run(job);
    // If the hook never threw, the checks below would prove nothing, so the test stops here.
    ASSERT_TRUE(thrown) << m_log.join(QLatin1Char(10)).toStdString();
    const RunCounters c = job.counters();
    EXPECT_TRUE(logged("...下载失败1: 网络中断")) << m_log.join('\n').toStdString();
    EXPECT_EQ(c.FFailCount, 1);
    // The one failure does not end the run: the other five entries are saved.
    EXPECT_EQ(c.FDownloadCount, 5);   // the run goes on with the next entries
    EXPECT_TRUE(job.summary().contains("下载失败的宝贝或列表：\nhttp://item.taobao.com/item.htm?id=1001&rn=abc"))
        << job.summary().toStdString();
    // The last answer's headers go to the shop's Log file with suffix _9999. They hold the 500
    // status and the trace header, and the cookie's name but not its value.
    const QString headers = QString::fromLatin1(m_folder.read("Log/" + job.shopIds().value(0) + "_9999.htm"));
    EXPECT_TRUE(headers.contains("500")) << headers.toStdString();
    EXPECT_TRUE(headers.contains("X-Trace: t-1001"));
    EXPECT_TRUE(headers.contains("sid="));
    EXPECT_FALSE(headers.contains("secret-1001"));
}

TEST_F(ReadShopTest, UnreadableShopPagesLeaveNoShopRow)
{
    // The browser's error page after a failed request is no shop page either.
    const QString gone = QStringLiteral("https://shop404.taobao.com/");
    ::Test::ScriptedBrowser browser;
    // The browser's answer for the missing shop starts with the browser error marker and carries a
    // network error text.
    browser.setPage(gone, {QLatin1String(Web::kBrowserErrorMarker) + QStringLiteral("<html><title>shop404.taobao.com</title>"
                                                                                     "net::ERR_NAME_NOT_RESOLVED</html>"),
                           {}});
    struct Case { bool listDriven; bool split; };
    // Three cases: a single shop address, a split list of two, and an unsplit list of two. Each
    // address is the same unreadable shop.
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << c.listDriven << c.split);
        ProgramFolder folder;
        m_log.clear();
        DownloadOptions o = options();
        // Browser retries are on here, so the browser's error page itself must also be rejected as
        // a shop page.
        o.IERetryWhenException = true;
        if (c.listDriven) {
            o.isNewDown = true;
            o.NewDownType = NewDownShopUrl;
            o.URList = gone + u'\n' + gone;
            o.SplitSave = c.split;
        } else {
            o.ShopURL = gone;
        }
        TReadShop job(o);
        job.setSleep([](int) {});
        job.setBrowser(&browser);
        run(job);
        EXPECT_TRUE(shops().isEmpty()) << shops().value(0).ShopName.toStdString();
        // No shop row and no shop id means the run reports that nothing was done.
        EXPECT_EQ(job.ending(), App::Job::Ending::NothingDone);
        EXPECT_TRUE(job.shopIds().isEmpty());
        const qsizetype failures = std::count_if(m_log.begin(), m_log.end(), [](const QString &l) {
            return l == QStringLiteral("读取店铺资料失败：无法连接到店铺网站，请检查网络连接和店铺地址。");
        });
        // The failure line appears once per address: 2 for the lists, 1 for the single address.
        // The raw "net::" error text never reaches the log.
        EXPECT_EQ(failures, c.listDriven ? 2 : 1) << m_log.join('\n').toStdString();
        EXPECT_FALSE(m_log.join('\n').contains("net::")) << m_log.join('\n').toStdString();
    }
}
