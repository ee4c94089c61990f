// The custom-site job against a fake Rakuten over loopback, and a site added
// by its marker table alone: a real job, a real SQLite file in a throw-away
// program folder, real pictures.
#include "CustomFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/sites/custom/SiteThread.h"

#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// Fixture for every test in this file. Before each test, SetUp gives it a fresh program folder
// with the site tables and a fake market serving the standard pages. Tests may add or replace
// routes afterwards, and run() stores the job's outcome in the members below for the assertions.
class SiteThreadTest : public ::testing::Test {
protected:
    // The tables are shipped into the folder before the standard routes are served. A test that
    // calls m_market.route later replaces the standard answer for that host and path.
    void SetUp() override
    {
        CustomFixtures::shipTables(m_folder.path());
        CustomFixtures::serve(m_market);
    }

    // Builds the options for one custom-site job. kind picks category or item addresses, and lines
    // is the address text with one address per line. The site name is inserted after the caller's
    // fields are copied, so it always overrides any kFieldSite the caller passed. The data and log
    // folders are created under the program folder, which is where picture() and the page_N.htm
    // checks look.
    DownItemOptions options(const QString &site, int kind, const QString &lines, const QVariantMap &fields = {}) const
    {
        DownItemOptions o;
        o.ShopType = 0;
        o.DownType = kind;
        o.URLStr = lines;
        o.Fields = fields;
        o.Fields.insert(Custom::kFieldSite, site);
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }
    // Runs the job to completion on this thread. The no-op sleep removes the waits between
    // requests. Pictures are fetched by the shared PicturePool, so the wait for it to go idle (up
    // to 30000 ms) must finish before any picture file is checked. Counters, failed addresses,
    // ending and run id are copied out because the job is destroyed when this method returns.
    void run(const DownItemOptions &o)
    {
        Custom::SiteThread job(o);
        job.setSleep([](int) {});
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { m_log << l; });
        job.runHere();
        App::PicturePool::instance().waitForIdle(30000);
        m_counters = job.counters();
        m_failed = job.failedAddresses();
        m_ending = job.ending();
        m_runId = job.runId();
    }
    // Matches a substring against every captured log line. This lets a test check only the fixed
    // front of a line whose tail varies, such as the error text after "读取第2页地址失败：".
    bool logged(const QString &text) const
    {
        return std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &l) { return l.contains(text); });
    }
    // Walks every shop's rows looking for the ItemID. It returns an empty map when no row matches,
    // which is why tests can assert presence with isEmpty.
    QVariantMap row(const QString &itemId)
    {
        App::ItemStore store(App::db());
        for (const App::TShop &s : App::ShopStore(App::db()).list())
            for (const QVariantMap &r : store.rows(store.idsOfShop(s.ShopID)))
                if (r.value("ItemID").toString() == itemId)
                    return r;
        return {};
    }
    // Counts the item rows of all shops together, not only the current one.
    int rows() { return App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(); }
    // Returns an empty string when no shop exists. picture() then looks straight under data/.
    QString shopId()
    {
        const QList<App::TShop> shops = App::ShopStore(App::db()).list();
        return shops.isEmpty() ? QString() : shops.first().ShopID;
    }
    // True only when the file exists and QImage can decode it, so an empty or broken download
    // fails the check.
    bool picture(const QString &name) { return !QImage(m_folder.file("data/" + shopId() + "/" + name)).isNull(); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    QStringList m_failed;
    Download::TDownItemThr::Counters m_counters;
    // Every run() overwrites this value. The default only matters to a test that reads it without
    // running.
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
    qint64 m_runId = 0;
};

} // namespace

// The standard list address has two list pages with three items in total, all stored under one
// shop named after the site.
TEST_F(SiteThreadTest, RakutenCategoryOfTwoPages)
{
    run(options("rakuten", Custom::KindCategory, CustomFixtures::kList));
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_TRUE(shops[0].ShopName.startsWith("rakuten_")) << shops[0].ShopName.toStdString();
    EXPECT_EQ(shops[0].ShopURL, CustomFixtures::kList);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    for (const char *line : {"正在创建组件...", "正在创建本次下载数据记录...", "程序开始下载...", "正在下载第1个分类地址...",
                             "正在读取第1页的宝贝列表...", "当前页码为：1", "正在下载 (1) ==> 置き時計 & 目覚まし",
                             "正在读取第2页的宝贝列表...", "正在下载 (3) ==> 砂時計", "下载完成! ", "全部下载完成!"})
        EXPECT_TRUE(logged(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(logged("当前页码为：2"));   // said once

    // Shift-JIS page; comma and currency sign dropped; 500 in stock.
    const QVariantMap a = row("a001");
    EXPECT_EQ(a.value("title").toString(), QStringLiteral("置き時計 目覚まし"));
    EXPECT_DOUBLE_EQ(a.value("price").toDouble(), 1980);
    EXPECT_EQ(a.value("quantity").toInt(), 500);
    EXPECT_EQ(a.value("ItemURL").toString(), "http://item.rakuten.co.jp/shop/a001/");
    EXPECT_EQ(a.value("description").toString(), QStringLiteral("置き時計 目覚ましの説明<br>静音"));
    EXPECT_EQ(a.value("pictURL").toString(), "http://image.rakuten.co.jp/shop/a001_1.jpg");
    // LocalPic is stored as a relative path with backslashes, while the files on disk are checked
    // below with forward slashes.
    EXPECT_EQ(a.value("LocalPic").toString(), "data\\" + shopId() + "\\a001.jpg");
    EXPECT_EQ(a.value("PicList").toString(), "a001_1.jpg;a001_2.jpg;a001_3.jpg;a001_4.jpg;a001_5.jpg;");
    EXPECT_EQ(a.value("prov").toString(), QStringLiteral("北京"));
    EXPECT_EQ(a.value("auctionType").toString(), "b");
    // Every gallery picture is downloaded, five listed; the main one under the code.
    EXPECT_TRUE(picture("a001.jpg"));
    // Checks seven gallery files even though PicList names only five.
    for (int n = 1; n <= 7; ++n)
        EXPECT_TRUE(picture(QStringLiteral("a001_%1.jpg").arg(n))) << n;

    // The other gallery form, its addresses cut before "?".
    const QVariantMap b = row("b002");
    EXPECT_DOUBLE_EQ(b.value("price").toDouble(), 12800);
    EXPECT_EQ(b.value("PicList").toString(), "b002_1.jpg;b002_2.jpg;");
    EXPECT_TRUE(picture("b002_2.jpg"));
    // Exactly one request reaches b002_1.jpg, so the picture is not fetched twice.
    EXPECT_EQ(m_market.hits(CustomFixtures::kPicHost, "/shop/b002_1.jpg"), 1);

    // A page that says it is EUC-JP is read as EUC-JP.
    const QVariantMap c = row("c003");
    EXPECT_EQ(c.value("title").toString(), QStringLiteral("砂時計"));
    EXPECT_DOUBLE_EQ(c.value("price").toDouble(), 3500);

    // Each list page read is saved as page_N.htm under Log/<shopId>.
    for (const char *name : {"page_1.htm", "page_2.htm"})
        EXPECT_TRUE(QFile::exists(m_folder.file("Log/" + shopId() + "/" + name))) << name;
    // The run is recorded in the journal under m_runId. Its kind joins the site and the address
    // kind.
    const std::optional<App::RunEntry> run = App::RunJournal(App::db()).find(m_runId);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->kind, "custom/rakuten-category");
    EXPECT_EQ(run->state, "done");
}

TEST_F(SiteThreadTest, FailingListPageEndsItsAddressOnceAndIsKept)
{
    // Page 2 of the list answers with status 500, so only page 1's items can be saved.
    m_market.route("search.rakuten.co.jp", "/search/mall/-/100371-/?p=2", ::Test::FakeMarket::html("", 500));
    run(options("rakuten", Custom::KindCategory, CustomFixtures::kList));
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(logged("读取第2页地址失败：")) << m_log.join('\n').toStdString();
    // Read with its tries, then the address ends: no endless retry.
    const QList<::Test::FakeMarket::Request> asked = m_market.requests();
    // Counts requests whose target ends in "?p=2". All three are attempts at the same page, made
    // before the job gives up on that address.
    EXPECT_EQ(std::count_if(asked.cbegin(), asked.cend(), [](const auto &r) { return r.target.endsWith("?p=2"); }), 3);
    // The failed page is kept as a full address with its scheme, which is what a resumed run reads
    // again.
    EXPECT_TRUE(m_failed.contains("http://search.rakuten.co.jp/search/mall/-/100371-/?p=2"));
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);

    // Continued, the failed page is read again and its item saved.
    CustomFixtures::serve(m_market);
    DownItemOptions o = options("rakuten", Custom::KindCategory, CustomFixtures::kList);
    m_log.clear();
    // This second job gets no setSleep, so it runs with the job's own waits.
    Custom::SiteThread job(o);
    // Resuming with the first run's id continues that run instead of starting a new one.
    job.setResume(m_runId);
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { m_log << l; });
    job.runHere();
    App::PicturePool::instance().waitForIdle(30000);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(job.ending(), App::Job::Ending::AllDone) << m_log.join('\n').toStdString();
    // a001's item page is requested only once across both runs, so the resumed run does not
    // download already-saved items again.
    EXPECT_EQ(m_market.hits(CustomFixtures::kItemHost, "/shop/a001/"), 1);
}

TEST_F(SiteThreadTest, ItemLinesBlankLineFailedItemAndItemsWithoutCode)
{
    // Two items whose pages show no code: their pictures must not overwrite each other.
    m_market.route(CustomFixtures::kItemHost, "/shop/n1/",
                   CustomFixtures::page(CustomFixtures::itemPage("", "無番号一", "100", 1)));
    m_market.route(CustomFixtures::kItemHost, "/shop/n2/",
                   CustomFixtures::page(CustomFixtures::itemPage("", "無番号二", "200", 1)));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    m_market.route(CustomFixtures::kPicHost, "/shop/x_1.jpg", pic);
    m_market.route(CustomFixtures::kItemHost, "/shop/gone/", ::Test::FakeMarket::html("", 500));
    // Four lines: n1, a blank line, gone (which answers 500), and n2.
    run(options("rakuten", Custom::KindItems,
                "http://item.rakuten.co.jp/shop/n1/\n\nhttp://item.rakuten.co.jp/shop/gone/\nhttp://item.rakuten.co.jp/shop/n2/"));
    // The blank line is logged and skipped but still counted, which is why n2 is reported as the
    // fourth address.
    EXPECT_TRUE(logged("第2行为空,跳过..."));
    EXPECT_TRUE(logged("正在下载第4个商品地址..."));
    EXPECT_TRUE(logged("下载http://item.rakuten.co.jp/shop/gone/ 失败:"));
    EXPECT_EQ(rows(), 2);
    // Only the 500 address counts as failed; the blank line does not.
    EXPECT_EQ(m_counters.failed, 1);
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);
    QStringList ids;
    App::ItemStore store(App::db());
    for (const QVariantMap &r : store.rows(store.idsOfShop(shopId())))
        ids << r.value("ItemID").toString();
    ASSERT_EQ(ids.size(), 2);
    // The two code-less items get distinct, non-empty IDs, and their pictures are named by those
    // IDs.
    EXPECT_NE(ids[0], ids[1]);
    for (const QString &id : ids) {
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(picture(id + ".jpg")) << id.toStdString();
        EXPECT_TRUE(picture(id + "_1.jpg")) << id.toStdString();
    }
}

TEST_F(SiteThreadTest, AddressTextWithoutWebAddressStartsNothing)
{
    for (const QString &text : {QString(), QStringLiteral("search.rakuten.co.jp/x")}) {
        // An empty text and an address without a scheme both produce this message.
        EXPECT_EQ(Custom::AddressProblem(text), QStringLiteral("请正确输入要下载商品的分类地址。"));
        m_log.clear();
        run(options("rakuten", Custom::KindCategory, text));
        EXPECT_TRUE(logged("请正确输入要下载商品的分类地址。"));
        // A rejected address creates no shop, and the run never ends AllDone.
        EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
        EXPECT_NE(m_ending, App::Job::Ending::AllDone);
    }
    // A well-formed http(s) address passes even for a site other than the one being tested. The
    // empty result means no problem was found.
    EXPECT_TRUE(Custom::AddressProblem("https://www.shopx.example/c/1").isEmpty());
}

TEST_F(SiteThreadTest, SiteAddedByItsMarkerTableAlone)
{
    // Writing this one table file is all that adds the site.
    m_folder.write("sites/shopx.json", CustomFixtures::kShopxTable);
    auto utf8 = [](const QString &t) { return CustomFixtures::page(t, "UTF-8"); };
    const QString host = QStringLiteral("www.shopx.example");
    m_market.route(host, "/c/1", utf8("<ul><li class=\"goods\"><a href=\"/g/11\"><h4>Lamp</h4></a></li>"
                                      "<li class=\"goods\"><a href=\"/g/12\"><h4>Desk</h4></a></li></ul>"
                                      "<b class=\"cur\">1</b><a class=\"next\" href=\"/c/1?page=2\">next</a>"));
    m_market.route(host, "/c/1?page=2", utf8("<ul><li class=\"goods\"><a href=\"/g/13\"><h4>Chair</h4></a></li></ul><b class=\"cur\">2</b>"));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    for (const char *g : {"11", "12", "13"}) {
        // Item 12 gets no data-sku attribute, so its page carries no code.
        const QString sku = g == QLatin1String("12") ? QString() : QStringLiteral(" data-sku=\"SKU-%1\"").arg(g);
        m_market.route(host, QStringLiteral("/g/%1").arg(g),
                       utf8(QStringLiteral("<h1>Item %1</h1><span%2></span><em class=\"price\">US$ 1,024.50</em>"
                                           "<i class=\"stock\">7</i><img id=\"main\" src=\"/p/%1.jpg\">"
                                           "<img class=\"thumb\" src=\"/p/%1.jpg\"><img class=\"thumb\" src=\"/p/%1b.jpg\">"
                                           "<div class=\"desc\">Solid %1</div>")
                                .arg(g, sku)));
        m_market.route(host, QStringLiteral("/p/%1.jpg").arg(g), pic);
        m_market.route(host, QStringLiteral("/p/%1b.jpg").arg(g), pic);
    }
    run(options("shopx", Custom::KindCategory, "http://www.shopx.example/c/1"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone) << m_log.join('\n').toStdString();
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(App::ShopStore(App::db()).list().first().ShopName.startsWith("shopx_"));
    const QVariantMap r = row("SKU-11");
    EXPECT_EQ(r.value("title").toString(), "Item 11");
    EXPECT_DOUBLE_EQ(r.value("price").toDouble(), 1024.5);
    EXPECT_EQ(r.value("quantity").toInt(), 7);
    // Gallery names are built from the SKU code and numbered from 1.
    EXPECT_EQ(r.value("PicList").toString(), "SKU-11_1.jpg;SKU-11_2.jpg;");
    EXPECT_TRUE(picture("SKU-11_2.jpg"));
    // No code on the page: the address gives it.
    EXPECT_FALSE(row("12").isEmpty());
    EXPECT_TRUE(picture("12.jpg"));
    EXPECT_EQ(App::RunJournal(App::db()).find(m_runId)->kind, "custom/shopx-category");
}

TEST_F(SiteThreadTest, YahooJapanTitlesThroughTheTable)
{
    const QString host = QStringLiteral("store.shopping.yahoo.co.jp");
    // An EUC-JP page whose title mixes full-width and half-width characters.
    const QString page = QStringLiteral("<html><head><meta charset=\"EUC-JP\"></head><body><h1 class=\"elName\">砂時計 ｱｲｳ</h1>"
                                        "<span class=\"elPriceNumber\">2,480</span><span class=\"elCode\">sand-01</span>"
                                        "<div class=\"elMain\"><img src=\"http://item-shopping.c.yimg.jp/i/sand-01.jpg\"></div>"
                                        "<ul><li class=\"elThumb\"><img src=\"http://item-shopping.c.yimg.jp/i/sand-01.jpg\"></li></ul>"
                                        "<div class=\"elDescription\">静音の砂時計</div></body></html>");
    m_market.route(host, "/shop/sand-01.html", CustomFixtures::page(page, "EUC-JP"));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    m_market.route("item-shopping.c.yimg.jp", "/i/sand-01.jpg", pic);
    run(options("yahoojp", Custom::KindItems, "http://store.shopping.yahoo.co.jp/shop/sand-01.html"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone) << m_log.join('\n').toStdString();
    QVariantMap r = row("sand-01");
    EXPECT_EQ(r.value("title").toString(), QStringLiteral("砂時計 ｱｲｳ"));
    EXPECT_EQ(r.value("description").toString(), QStringLiteral("静音の砂時計"));
    EXPECT_DOUBLE_EQ(r.value("price").toDouble(), 2480);
    EXPECT_TRUE(picture("sand-01.jpg"));

    // Without the table: said once, the single-byte characters kept.
    QFile::remove(m_folder.file("sjis.txt"));
    // Clears the first run's rows so row() can only find the second run's item.
    App::db().exec("DELETE FROM ItemInfo");
    m_log.clear();
    run(options("yahoojp", Custom::KindItems, "http://store.shopping.yahoo.co.jp/shop/sand-01.html"));
    // The run reports the missing decode file in its log.
    EXPECT_TRUE(logged(QStringLiteral("找不着解码文件：")));
    EXPECT_EQ(row("sand-01").value("title").toString(), QString());
}
