// The JD download job against the fake JD over loopback: a real job, a real
// SQLite file in a throw-away program folder, real HTTP(S), real pictures.
#include "JdFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/ListWalk.h"
#include "download/markets/jd/DownloadThread.h"
#include "download/markets/jd/JobKinds.h"
#include "support/ScriptedBrowser.h"

#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// Each test gets a fresh program folder and a fake market that serves every fixture. run() copies
// the job's outcome into the members the tests check.
class JdDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { JdFixtures::serveAll(m_market); }

    // Builds JD options for one kind and one or more address lines. The data and log folders are
    // made inside the program folder.
    static DownItemOptions options(int downType, const QString &lines)
    {
        DownItemOptions o;
        o.ShopType = Download::ShopTypeJD;
        o.DownType = downType;
        o.URLStr = lines;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }

    // Runs a job to its end; `onLine` sees every log line first (it may stop the job).
    void run(Jd::DownloadThread &job, std::function<void(const QString &)> onLine = {})
    {
        // Pauses between requests become no-ops, so a run over many pages stays fast.
        job.setSleep([](int) {});
        // Each line is recorded before onLine sees it, so a handler that stops the job still
        // leaves that line in m_log.
        QObject::connect(&job, &App::Job::logLine, [this, onLine](const QString &l) {
            m_log << l;
            if (onLine)
                onLine(l);
        });
        // Runs the job on the calling thread and returns when it has ended.
        job.runHere();
        // Pictures are written by the shared pool after the job ends. Checking files before it is
        // idle would race it; the wait is capped at 30 seconds.
        App::PicturePool::instance().waitForIdle(30000);
        // Outcomes are copied out because the job may be a local that is gone when the test checks
        // them.
        m_counters = job.counters();
        m_shopIds = job.shopIds();
        m_failed = job.failedAddresses();
        m_ending = job.ending();
    }
    // A null browser means the job has no browser to fall back on.
    void run(const DownItemOptions &o, Web::Browser *browser = nullptr)
    {
        Jd::DownloadThread job(o);
        job.setBrowser(browser);
        run(job);
    }
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log)
            if (l.contains(text))
                return true;
        return false;
    }
    QString logText() const { return m_log.join(u'\n'); }
    QList<App::TShop> shops() { return App::ShopStore(App::db()).list(); }
    QList<QVariantMap> rows(const QString &shopId)
    {
        return App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shopId));
    }
    // Linear search over the shop's rows; the empty map returned for a missing item makes value()
    // give empty text or 0.
    QVariantMap item(const QString &shopId, const QString &itemId)
    {
        for (const QVariantMap &row : rows(shopId))
            if (row.value("ItemID").toString() == itemId)
                return row;
        return {};
    }
    QStringList itemIds(const QString &shopId)
    {
        QStringList ids;
        for (const QVariantMap &row : rows(shopId))
            ids << row.value("ItemID").toString();
        return ids;
    }
    // Requests for one path and query.
    int targetHits(const QString &host, const QString &target) const
    {
        int n = 0;
        for (const ::Test::FakeMarket::Request &r : m_market.requests())
            n += r.host == host && r.target == target ? 1 : 0;
        return n;
    }
    // Rows in ItemPicMissing; the tests expect none when every picture was served.
    int missingPictures() { return App::db().scalar("SELECT count(*) FROM ItemPicMissing").toInt(); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    Download::TDownItemThr::Counters m_counters;
    QStringList m_shopIds;
    QStringList m_failed;
    // Each run() overwrites this; the default only shows before any run.
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
};

} // namespace

TEST_F(JdDownloadTest, CategoryOverTwoPages)
{
    run(options(Jd::KindCategory, JdFixtures::kCategory));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 401);
    EXPECT_EQ(s[0].ShopType2, App::PlatformJD);
    EXPECT_TRUE(s[0].ShopName.startsWith("京东分类-")) << s[0].ShopName.toStdString();
    EXPECT_EQ(s[0].ShopURL, JdFixtures::kCategory);

    // Two items on page 1 (one named by its item id; the template is none), one on page 2.
    EXPECT_EQ(itemIds(s[0].ShopID), QStringList({"200001", "200002", "200003"}));
    // Each of the three item pages is read exactly once.
    EXPECT_EQ(JdFixtures::itemHits(m_market), 3);
    EXPECT_TRUE(logged("准备下载第 1 个分类链接 " + JdFixtures::kCategory));
    EXPECT_TRUE(logged("正在读取第2页的商品列表...(https://list.jd.com/list.html?cat=670&page=2)"));
    EXPECT_TRUE(logged("当前页码为:2 ,总页数:1"));
    EXPECT_TRUE(logged("正在下载 (2) ==> 真空保温壶 1L (https://item.jd.com/200002.html)"));
    EXPECT_TRUE(logged("该页(1/1)共下载宝贝2个。"));
    EXPECT_TRUE(logged("第1个分类链接下载完成。(" + JdFixtures::kCategory + ") "));
    EXPECT_TRUE(logged("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")) << logText().toStdString();
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);

    const QVariantMap row = item(s[0].ShopID, "200001");
    EXPECT_EQ(row.value("title").toString(), "不锈钢保温杯 500ml");   // the GBK page read as GBK
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 89.0);
    EXPECT_EQ(row.value("quantity").toInt(), 599);
    // 200001 is the fixture with free shipping, giving 2; 200002 below has none and gives 1.
    EXPECT_EQ(row.value("shippingOption").toInt(), 2);
    EXPECT_EQ(row.value("auctionType").toString(), "b");
    // PicList names the extra pictures <id>_<n>.jpg. LocalPic gives the main picture as a
    // backslash path under data.
    EXPECT_EQ(row.value("PicList").toString(), "200001_1.jpg;200001_2.jpg;");
    EXPECT_EQ(row.value("LocalPic").toString(), "data\\" + s[0].ShopID + "\\200001.jpg");
    EXPECT_EQ(row.value("pictURL").toString(), "https://img10.360buyimg.com/n12/jfs/t1/200001/main.jpg");
    EXPECT_TRUE(row.value("description").toString().startsWith(
        "<style></style><div style=\"color:red; font-family:'Microsoft YaHei'\"><img src=\"http://img30.360buyimg.com/desc/200001.jpg\">"))
        << row.value("description").toString().toStdString();
    EXPECT_EQ(item(s[0].ShopID, "200002").value("shippingOption").toInt(), 1);

    // Every picture is a whole file, fetched with the JD home page as referer.
    for (const QString &name : {"200003.jpg", "200003_1.jpg", "200003_2.jpg"})
        EXPECT_FALSE(QImage(m_folder.file("data/" + s[0].ShopID + "/" + name)).isNull()) << name.toStdString();
    EXPECT_EQ(missingPictures(), 0);
    int pictures = 0;
    // Every picture request must carry the JD home page as referer. Every list page request must
    // carry an MSIE 8.0 user agent.
    for (const ::Test::FakeMarket::Request &r : m_market.requests()) {
        if (r.host == "img10.360buyimg.com") {
            ++pictures;
            EXPECT_EQ(r.headers.value("referer"), "https://www.jd.com/") << r.target.toStdString();
        }
        if (r.host == "list.jd.com")
            EXPECT_TRUE(r.headers.value("user-agent").contains("MSIE 8.0"));
    }
    // 3 items times 3 pictures (main, a1, a2) gives 9 requests.
    EXPECT_EQ(pictures, 9);
    // List page 2 is kept in the shop's log folder as JDCat_2.html.
    EXPECT_TRUE(m_folder.exists("Log/" + s[0].ShopID + "/JDCat_2.html"));
}

TEST_F(JdDownloadTest, SearchGoesThroughTheCategoryKind)
{
    run(options(Jd::KindCategory, JdFixtures::kSearch));
    ASSERT_EQ(m_shopIds.size(), 1);
    // Page 2 is the search address with its page value: the pager links none.
    EXPECT_EQ(targetHits("search.jd.com", "/Search?keyword=cup&enc=utf-8&page=2"), 1);
    // Only 200002 and 200003 come from the search pages.
    EXPECT_EQ(itemIds(m_shopIds[0]), QStringList({"200002", "200003"}));
    // The hidden part of the result page is no result.
    EXPECT_EQ(m_market.hits("item.jd.com", "/299999.html"), 0);
    EXPECT_TRUE(logged("当前页码为:1 ,总页数:2"));
    EXPECT_TRUE(logged("当前页码为:2 ,总页数:2"));
    EXPECT_EQ(item(m_shopIds[0], "200002").value("title").toString(), "真空保温壶 1L");
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

// The shop home leads to its search page, whose module answers hold the items; both steps are
// logged as redirects.
TEST_F(JdDownloadTest, ShopThroughItsSearchModule)
{
    run(options(Jd::KindCategory, JdFixtures::kShop));
    ASSERT_EQ(m_shopIds.size(), 1);
    EXPECT_EQ(itemIds(m_shopIds[0]), QStringList({"200001", "200002", "200003"}));
    EXPECT_TRUE(logged("重定向：https://mall.jd.com/advance_search-1000-2000-3000-0-0-0-1-1-60.html"));
    EXPECT_TRUE(logged("重定向：https://mall.jd.com" + JdFixtures::kModuleQuery.arg(2)));
    EXPECT_EQ(targetHits("mall.jd.com", JdFixtures::kModuleQuery.arg(1)), 1);
    EXPECT_EQ(targetHits("mall.jd.com", JdFixtures::kModuleQuery.arg(2)), 1);
    // The second page's button leads to the plain all-items search: no redirect there.
    const QString log = "Log/" + m_shopIds[0] + "/";
    // Page 1 is saved at three steps (_1 to _3) and page 2 at two. The step missing on page 2 is
    // the redirect the existing comment rules out.
    for (const char *name : {"JDCat_1.html", "JDCat_1_2.html", "JDCat_1_3.html", "JDCat_2.html", "JDCat_2_3.html"})
        EXPECT_TRUE(m_folder.exists(log + name)) << name;
    EXPECT_FALSE(m_folder.exists(log + "JDCat_2_2.html"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

TEST_F(JdDownloadTest, ItemAddressesCountHonestly)
{
    using Market = ::Test::FakeMarket;
    m_market.route("item.jd.com", "/200009.html", JdFixtures::itemResponse("<html><body>该商品已下柜</body></html>"));
    Market::Response down = Market::html("", 503);
    m_market.route("p.3.cn", JdFixtures::priceTarget("200002"), down);
    m_market.route("dx.3.cn", "/desc/200002?cdn=2&callback=showdesc", down);
    const QString missing = QStringLiteral("https://item.jd.com/404.html");
    // Five lines with one blank: the blank is skipped, so 4 addresses are tried.
    run(options(Jd::KindItems, QStringLiteral("https://item.jd.com/200002.html\n") + missing
                                   + "\n\nhttps://item.jd.com/200009.html\nhttps://item.jd.com/200001.html"));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 402);
    EXPECT_TRUE(s[0].ShopName.startsWith("京东商品-"));
    EXPECT_EQ(m_counters.attempted, 4);
    EXPECT_EQ(m_counters.saved, 2);
    // The unrouted 404 address and the delisted page fail. 200002 still counts as saved though its
    // price and description answers fail.
    EXPECT_EQ(m_counters.failed, 2);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(s[0].ShopID), 2);
    EXPECT_TRUE(logged("准备下载第 2 个宝贝 " + missing));
    EXPECT_TRUE(logged("....失败：下载" + missing + " 失败:"));
    EXPECT_TRUE(logged("....失败：不是商品页面(没有商品编号和标题)：https://item.jd.com/200009.html"));
    EXPECT_TRUE(logged("全部下载完成,共下载 4 个，成功 2 个， 失败 2 个。"));
    // Failed addresses are listed in order, joined with CRLF.
    EXPECT_TRUE(logged("本次有读取失败的URL，您可以重新下载URL：\r\n" + missing + "\r\nhttps://item.jd.com/200009.html"));
    // One failed address is enough for the WithFailures ending.
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);

    // A price or description that could not be read leaves the item with price 0 and its page's description.
    const QVariantMap row = item(s[0].ShopID, "200002");
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 0);
    EXPECT_EQ(row.value("description").toString(), "页面上的描述 200002");
    EXPECT_TRUE(logged("读取价格失败，价格记为 0："));
}

TEST_F(JdDownloadTest, DialogFieldsAndTitleOnly)
{
    DownItemOptions o = options(Jd::KindItems, QStringLiteral("https://item.jd.com/200001.html"));
    // Dialog fields set the picture folder to n5 and turn style correction off. OnleOnePic keeps
    // one extra picture.
    o.Fields = {{Jd::DownloadThread::kPicDirField, "n5"}, {Jd::DownloadThread::kCorrectStyleField, "0"}};
    o.OnleOnePic = true;
    ::Test::FakeMarket::Response pic;
    pic.body = JdFixtures::jpeg();
    pic.contentType = "image/jpeg";
    // The fixtures serve only /n12/ pictures, so the n5 paths are routed here.
    m_market.route("img10.360buyimg.com", "/n5/jfs/t1/200001/main.jpg", pic);
    m_market.route("img10.360buyimg.com", "/n5/jfs/t1/200001/a1.jpg", pic);
    run(o);
    const QVariantMap row = item(m_shopIds.value(0), "200001");
    EXPECT_EQ(row.value("pictURL").toString(), "https://img10.360buyimg.com/n5/jfs/t1/200001/main.jpg");
    EXPECT_EQ(row.value("PicList").toString(), "200001_1.jpg;");
    EXPECT_EQ(m_market.hits("img10.360buyimg.com", "/n5/jfs/t1/200001/a1.jpg"), 1);
    // a1 is fetched as the single extra picture; a2 is never asked for.
    EXPECT_EQ(m_market.hits("img10.360buyimg.com", "/jfs/t1/200001/a2.jpg"), 0);
    // The style sheet stays as it came.
    EXPECT_TRUE(row.value("description").toString().startsWith("<style>.c1 {color:red;}"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);

    // Title only: no item page is read, the id comes from the address.
    m_market.clearRequests();
    DownItemOptions t = options(Jd::KindCategory, JdFixtures::kCategory);
    t.OnlyTitleAndURL = true;
    run(t);
    EXPECT_EQ(JdFixtures::itemHits(m_market), 0);
    const QVariantMap titleOnly = item(m_shopIds.value(0), "200003");
    EXPECT_EQ(titleOnly.value("title").toString(), "儿童吸管杯");
    // With no item page read, the item address and the id come from the list entry, and the price
    // stays 0.
    EXPECT_EQ(titleOnly.value("ItemURL").toString(), "https://item.jd.com/200003.html");
    EXPECT_DOUBLE_EQ(titleOnly.value("price").toDouble(), 0);
}

TEST_F(JdDownloadTest, RestrictedItemPageGoesThroughTheBrowser)
{
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(::Test::FakeMarket::gbk("<html>亲，访问受限了</html>"));
    // Plain HTTP gets the restricted page. browserBody is the whole item page, served only to the
    // browser's loader.
    r.browserBody = JdFixtures::itemResponse(JdFixtures::itemPage(JdFixtures::kItems[2])).body;
    m_market.route("item.jd.com", "/200003.html", r);
    ::Test::ScriptedBrowser browser;
    browser.setLoader(m_market.browserLoader());
    run(options(Jd::KindItems, QStringLiteral("https://item.jd.com/200003.html")), &browser);
    // The job had to navigate the browser to the item, and the title was read from what the
    // browser got.
    EXPECT_TRUE(browser.navigations().contains("https://item.jd.com/200003.html"));
    EXPECT_EQ(item(m_shopIds.value(0), "200003").value("title").toString(), "儿童吸管杯");
}

TEST_F(JdDownloadTest, HostileIdsNameFilesOnlyInsideTheShop)
{
    QString page = JdFixtures::itemPage(JdFixtures::kItems[0]);
    // Only the skuid in the page changes, so the id the job keeps is "../../evil" while the
    // address still names 200001.
    page.replace("skuid: 200001,", "skuid: ../../evil,");
    m_market.route("item.jd.com", "/200001.html", JdFixtures::itemResponse(page));
    run(options(Jd::KindItems, QStringLiteral("https://item.jd.com/200001.html")));
    ASSERT_EQ(m_counters.saved, 1) << logText().toStdString();
    const QString shop = m_shopIds.value(0);
    const QVariantMap row = item(shop, "../../evil");
    ASSERT_FALSE(row.isEmpty());
    // The row's picture names are the files on disk, inside the shop's folder.
    const QString local = row.value("LocalPic").toString();
    // The main picture's path stays under the shop's own data folder, and the file there is a
    // readable image.
    EXPECT_TRUE(local.startsWith("data\\" + shop + "\\")) << local.toStdString();
    EXPECT_FALSE(QImage(m_folder.file(QString(local).replace('\\', '/'))).isNull()) << local.toStdString();
    for (const QString &name : row.value("PicList").toString().split(';', Qt::SkipEmptyParts)) {
        EXPECT_FALSE(name.contains('/')) << name.toStdString();
        EXPECT_FALSE(QImage(m_folder.file("data/" + shop + "/" + name)).isNull()) << name.toStdString();
    }
    QDirIterator it(m_folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // A file anywhere in the program folder whose path holds "evil" must lie under
        // /data/<shop>/.
        EXPECT_FALSE(f.contains("evil") && !f.contains("/data/" + shop + "/")) << f.toStdString();
    }
}

TEST_F(JdDownloadTest, PagesWithoutEndHaveTheirBound)
{
    // A link back to the page itself is read once.
    QString loop = JdFixtures::text("list_2.htm");
    loop.replace("<a class=\"current\">2</a>", "<a class=\"current\">2</a><a href=\"/loop.html\">下一页</a>");
    m_market.route("list.jd.com", "/loop.html", JdFixtures::utf8(loop));
    DownItemOptions o = options(Jd::KindCategory, QStringLiteral("https://list.jd.com/loop.html"));
    o.OnlyTitleAndURL = true;
    run(o);
    // A next link pointing at the same page does not make the walk read it twice; its one item is
    // saved.
    EXPECT_EQ(m_market.hits("list.jd.com", "/loop.html"), 1);
    EXPECT_EQ(m_counters.saved, 1);

    // A search whose pages carry no page label and claim pages without end:
    // the walk does not stay on page 1, and ends at the cap as a failure
    // that names the page it did not read.
    const QString endless = QStringLiteral(
        "<script>SEARCH.base({page_count:\"5000\"});</script>"
        "<ul><li data-sku=\"1\"><a href=\"//item.jd.com/1.html\">一</a></li></ul>");
    m_market.route("search.jd.com", "/Search", JdFixtures::utf8(endless));
    m_log.clear();
    m_market.clearRequests();
    DownItemOptions e = options(Jd::KindCategory, QStringLiteral("https://search.jd.com/Search?keyword=x"));
    e.OnlyTitleAndURL = true;
    run(e);
    // Each request to the search host is counted, and requests for the bare first address are
    // counted apart.
    int firstPage = 0, pages = 0;
    for (const ::Test::FakeMarket::Request &r : m_market.requests()) {
        if (r.host != "search.jd.com")
            continue;
        ++pages;
        firstPage += r.target == "/Search?keyword=x" ? 1 : 0;
    }
    EXPECT_EQ(firstPage, 1);
    // The walk reads exactly the cap of pages. The next page's address, page=1001, is logged and
    // reported as failed instead of being read.
    EXPECT_EQ(pages, Download::ListWalk::kMaxPages);
    EXPECT_TRUE(logged("已读 1000 页列表，达到上限，本地址的列表到此为止：https://search.jd.com/Search?keyword=x&page=1001"));
    EXPECT_EQ(m_failed, QStringList({"https://search.jd.com/Search?keyword=x&page=1001"}));
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);
}

namespace {

// The rows of a shop as the seller sees them, its own id taken out.
QStringList shopContent(const QString &shopId)
{
    QStringList out;
    for (const QVariantMap &row : App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shopId))) {
        QStringList values;
        for (const char *column : {"ItemID", "ItemURL", "title", "price", "quantity", "shippingOption", "PicList",
                                   "LocalPic", "pictURL", "description"})
            values << row.value(column).toString().replace(shopId, "<shop>");
        out << values.join('|');
    }
    // Rows and file names are sorted, so the order items were saved in does not matter; the shop
    // id is masked to "<shop>".
    out.sort();
    QDirIterator it(App::shopDataDir(shopId), QDir::Files);
    QStringList files;
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    files.sort();
    return out << files;
}

} // namespace

// For both a category and a shop, a run stopped after one item and then resumed must leave the
// same rows and files as one uninterrupted run.
TEST_F(JdDownloadTest, StoppedRunResumedEndsAsAnUninterruptedOne)
{
    for (const QString &address : {JdFixtures::kCategory, JdFixtures::kShop}) {
        SCOPED_TRACE(address.toStdString());
        QStringList whole;
        {
            // The reference run ends with this scope, before the folder for the stopped run is
            // made; shops() later must find one shop only.
            ProgramFolder folder;
            run(options(Jd::KindCategory, address));
            ASSERT_EQ(m_counters.saved, 3);
            whole = shopContent(m_shopIds.value(0));
        }
        ProgramFolder folder;
        qint64 runId = 0;
        {
            Jd::DownloadThread job(options(Jd::KindCategory, address));
            // "停止" right after the first item is saved.
            run(job, [&job](const QString &l) {
                // Stopping on the first success line leaves exactly one item saved and the run
                // marked stopped.
                if (l.endsWith("....成功!"))
                    job.stop();
            });
            ASSERT_EQ(m_counters.saved, 1);
            // The id outlives the job: the resume below builds a new job and finds the run in the
            // journal.
            runId = job.runId();
        }
        std::optional<App::RunEntry> entry = App::RunJournal(App::db()).find(runId);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->kind, "jd/category");
        EXPECT_EQ(entry->state, "stopped");

        m_market.clearRequests();
        m_log.clear();
        // The run's own options come back from the journal: none given here.
        Jd::DownloadThread again(options(Jd::KindItems, QString()));
        // setResume must come before run; the kind and empty address given above are not used.
        again.setResume(runId);
        run(again);
        EXPECT_EQ(m_counters.saved, 2);
        EXPECT_EQ(m_ending, App::Job::Ending::AllDone) << logText().toStdString();
        // The item saved before the stop is not fetched again, so the resume saves only the
        // remaining 2.
        EXPECT_EQ(m_market.hits("item.jd.com", "/200001.html"), 0);
        EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "done");
        ASSERT_EQ(shops().size(), 1);
        EXPECT_EQ(shopContent(shops()[0].ShopID), whole);
    }
}

TEST_F(JdDownloadTest, FailedListPageIsReadAgainByTheContinuedRun)
{
    ::Test::FakeMarket::Response down = ::Test::FakeMarket::html("", 503);
    // Page 2 answers 503: the first run saves the two page-1 items and records the page address as
    // failed.
    m_market.route("list.jd.com", "/list.html?cat=670&page=2", down);
    Jd::DownloadThread first(options(Jd::KindCategory, JdFixtures::kCategory));
    run(first);
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_TRUE(logged("读取第2页链接失败："));
    EXPECT_EQ(m_failed, QStringList({"https://list.jd.com/list.html?cat=670&page=2"}));
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);

    JdFixtures::serveAll(m_market);
    m_market.clearRequests();
    Jd::DownloadThread again(options(Jd::KindItems, QString()));
    again.setResume(first.runId());
    run(again);
    EXPECT_EQ(m_counters.saved, 1);
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone) << logText().toStdString();
    // The continued run goes straight to the failed page; the first page is not requested again,
    // and one more item makes 3.
    EXPECT_EQ(targetHits("list.jd.com", "/list.html?cat=670"), 0);
    EXPECT_EQ(itemIds(m_shopIds.value(0)).size(), 3);
}
