// The members' own options on the shared job: the kongfz/eBay switches and
// item workers, the multi-site member's post-back paging through the browser,
// its start page and price choice, and RS Online China's category list.
#include "CustomFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/ShopStore.h"
#include "download/sites/custom/SiteThread.h"
#include "export/PackageOptions.h"
#include "export/PackageReader.h"
#include "export/TExportCSV2015_thr.h"
#include "support/LoopbackProxy.h"
#include "support/ScriptedBrowser.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// %1 is the code, %2 the title and %3 extra markup placed between the prices and the main picture;
// the list price is $1,200.50 and the discount price is $999.00.
QString product(const QString &code, const QString &title, const QString &extra = {})
{
    return QStringLiteral("<html><h1 class=\"product-title\">%2</h1><span class=\"product-code\">%1</span>"
                          "<span class=\"product-price\">$1,200.50</span>"
                          "<span class=\"product-price-discount\">$999.00</span>%3"
                          "<img class=\"product-main\" src=\"/img/%1_s.jpg\">"
                          "<div class=\"product-description\">About %2<!-- /description --></div></html>")
        .arg(code, title, extra);
}

// e2 is listed with a title containing "REPLICA", so a keyword filter can refuse it from the list
// alone; every other item is listed as "Watch <code>".
QString list(const QStringList &codes, const QString &pager)
{
    QString entries;
    for (const QString &c : codes)
        entries += QStringLiteral("<div class=\"product-item\"><a href=\"/item/%1\"><p class=\"product-name\">%2</p></a></div>\n")
                       .arg(c, c == QLatin1String("e2") ? QStringLiteral("REPLICA watch") : QStringLiteral("Watch ") + c);
    return QStringLiteral("<html><body>%1%2</body></html>").arg(entries, pager);
}

class MembersTest : public ::testing::Test {
protected:
    void SetUp() override { CustomFixtures::shipTables(m_folder.path()); }

    // The site key is always added to the fields, so a caller's fields cannot leave it out.
    DownItemOptions options(const QString &site, int kind, const QString &lines, const QVariantMap &fields = {}) const
    {
        DownItemOptions o;
        o.DownType = kind;
        o.URLStr = lines;
        o.Fields = fields;
        o.Fields.insert(Custom::kFieldSite, site);
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }
    // Runs the job on this thread with no sleeps and an optional browser, collects its log into
    // m_log and keeps its ending; m_log keeps growing across runs until a test clears it.
    void run(const DownItemOptions &o, Web::Browser *browser = nullptr)
    {
        Custom::SiteThread job(o);
        job.setSleep([](int) {});
        job.setBrowser(browser);
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { m_log << l; });
        job.runHere();
        App::PicturePool::instance().waitForIdle(30000);
        m_ending = job.ending();
    }
    // A substring match against any log line.
    bool logged(const QString &text) const
    {
        return std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &l) { return l.contains(text); });
    }
    // The ItemIDs of every listed shop, sorted, so the comparisons do not depend on storage order.
    QStringList itemIds()
    {
        QStringList ids;
        App::ItemStore store(App::db());
        for (const App::TShop &s : App::ShopStore(App::db()).list())
            for (const QVariantMap &r : store.rows(store.idsOfShop(s.ShopID)))
                ids << r.value("ItemID").toString();
        ids.sort();
        return ids;
    }
    void serve(const QString &host, const QString &path, const QString &html)
    {
        // Each page is served as UTF-8.
        m_market.route(host, path, CustomFixtures::page(html, "UTF-8"));
    }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    // Holds the ending of the most recent run.
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
};

} // namespace

TEST_F(MembersTest, EbaySwitchesLimitAndItemWorkers)
{
    const QString host = QStringLiteral("www.ebay.com");
    // Seven items, one for each path: e2 refused by its title, e3 sold out, e4 off the shelf, e5
    // stored earlier, e1 and e6 saved, and e7 never reached because the limit is 2.
    serve(host, "/list/1.html", list({"e1", "e2", "e3", "e4", "e5", "e6", "e7"}, {}));
    serve(host, "/item/e1", product("e1", "Watch e1"));
    serve(host, "/item/e2", product("e2", "REPLICA watch"));
    serve(host, "/item/e3", product("e3", "Watch e3", "<span class=\"sold-out\">sold out</span>"));
    serve(host, "/item/e4", product("e4", "Watch e4", "<span class=\"off-shelf\">ended</span>"));
    serve(host, "/item/e5", product("e5", "Watch e5"));
    serve(host, "/item/e6", product("e6", "Watch e6"));
    serve(host, "/item/e7", product("e7", "Watch e7"));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    // Large pictures are routed only for the items that can be reached and saved.
    for (const char *c : {"e1", "e6", "e7"})
        m_market.route(host, QStringLiteral("/img/%1_b.jpg").arg(c), pic);
    // Stored before in another shop; the keyword list of the program folder.
    App::ItemStore(App::db()).append({{"ShopID", "20200101000000000"}, {"ItemID", "e5"}, {"title", "旧的"}});
    // The stored keyword is lower case while e2's title is upper case, and the test still expects
    // the skip.
    m_folder.write("Config/kongfz_keywords.txt", "replica\n");

    // The fields turn on the sold-out filter, the repeat filter and large pictures, and set the
    // limit to 2.
    run(options("ebay", Custom::KindCategory, "http://www.ebay.com/list/1.html",
                {{Custom::kFieldNoSoldOut, "1"}, {Custom::kFieldNoRepeat, "1"}, {Custom::kFieldBigPicture, "1"},
                 {Custom::kFieldLimit, "2"}}));
    EXPECT_TRUE(logged("标题包含违禁字“replica”，跳过此商品...")) << m_log.join('\n').toStdString();
    EXPECT_TRUE(logged("宝贝已经订完，跳过此商品..."));
    EXPECT_TRUE(logged("宝贝已经下架，跳过此商品..."));
    EXPECT_TRUE(logged("以前已经下载过此宝贝，此次跳过..."));
    EXPECT_TRUE(logged("共下载了2个商品，已经达到了设置的数量2，程序退出."));
    EXPECT_EQ(itemIds(), (QStringList{"e1", "e6"}));
    EXPECT_EQ(m_market.hits(host, "/item/e2"), 0);   // skipped by its list title
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    // The large pictures.
    EXPECT_EQ(m_market.hits(host, "/img/e1_b.jpg"), 1);
    EXPECT_EQ(m_market.hits(host, "/img/e1_s.jpg"), 0);
}

TEST_F(MembersTest, PostBackPagesThroughTheBrowser)
{
    const QString first = QStringLiteral("http://www.as-online.jp/list/1.html");
    const QString host = QStringLiteral("www.as-online.jp");
    // The link to page 2 is a post-back script rather than an address, so the job can reach page 2
    // only through a browser.
    const QString pager1 = QStringLiteral("<span class=\"page-current\">1</span><a href=\"javascript:__doPostBack()\">2</a></div>");
    const QString pager2 = QStringLiteral("<span class=\"page-current\">2</span></div>");
    ::Test::ScriptedBrowser browser;
    browser.setPage(first, {list({"a1", "a2"}, pager1)});
    browser.setPage(first + "#after-post-back", {list({"a3"}, pager2)});
    QStringList scripts;
    // Each script the job runs is recorded, and the browser is then moved to the second page, as a
    // post-back would do; no result is returned to the job.
    browser.setScriptHandler([&](const QString &script) {
        scripts << script;
        browser.navigate(first + "#after-post-back");
        return std::optional<QString>();
    });
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    for (const char *c : {"a1", "a2", "a3"}) {
        serve(host, QStringLiteral("/item/%1").arg(c), product(c, QStringLiteral("Part ") + c));
        m_market.route(host, QStringLiteral("/img/%1_s.jpg").arg(c), pic);
    }
    run(options("asonline", Custom::KindCategory, first), &browser);
    // One script, aimed at the pager's page 2 link; page 2 has no further link, so no second
    // script is run.
    EXPECT_EQ(scripts, QStringList{"__doPostBack('BestPager1$lbtnPage2','')"});
    EXPECT_EQ(itemIds(), (QStringList{"a1", "a2", "a3"})) << m_log.join('\n').toStdString();
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

TEST_F(MembersTest, StartPageDiscountPriceAndCategoryList)
{
    const QString host = QStringLiteral("china.rs-online.com");
    // A start page of 3 makes the job request the first page with "?page=3" added, so only r3 can
    // be found.
    serve(host, "/list/1.html?page=3", list({"r3"}, {}));
    serve(host, "/item/r3", product("r3", "Resistor"));
    run(options("rsonline", Custom::KindCategory, "http://china.rs-online.com/list/1.html",
                {{Custom::kFieldStartPage, "3"}, {Custom::kFieldPriceType, "1"}}));
    EXPECT_EQ(itemIds(), QStringList{"r3"}) << m_log.join('\n').toStdString();
    EXPECT_DOUBLE_EQ(App::db().scalar("SELECT price FROM ItemInfo").toDouble(), 999);
    EXPECT_TRUE(App::ShopStore(App::db()).list().first().ShopName.startsWith("ChinaRSOnline_"));

    QString error;
    const std::optional<Custom::SiteTable> rs = Custom::loadTable("rsonline", &error);
    ASSERT_TRUE(rs) << error.toStdString();
    // A category link whose label becomes "<title> <count> = <address>", with the relative href
    // resolved against the base.
    const QString page = QStringLiteral("<div class=\"catLink\"><a href=\"/web/c/resistors/\" title=\"电阻器\">"
                                        "<span class=\"label\">(1200)</span></a></div>");
    EXPECT_EQ(Custom::CategoryLinks(page, *rs, "http://china.rs-online.com/web/"),
              QStringList{"电阻器 (1200) = http://china.rs-online.com/web/c/resistors/"});
}

TEST_F(MembersTest, AliExpressDescriptionAndPiecePrice)
{
    const QString host = QStringLiteral("www.aliexpress.com");
    serve(host, "/item/1005.html",
          "<h1 class=\"product-name\" itemprop=\"name\">Dress</h1><span itemprop=\"price\">US $12.00</span>"
          "<span class=\"p-price-piece\">US $3.00</span><div class=\"description-content\">Soft<!-- description end -->"
          "<ul class=\"product-property-list\"><li>Cotton</li></ul>");
    struct Case {
        QVariantMap fields;
        const char *description;
        double price;
    };
    // Without fields, the description stops at its end marker and the full price is taken; with
    // DescOnly off, the property list follows the description, and PricePiece takes the piece
    // price.
    const Case cases[] = {
        {{}, "Soft", 12},   // DescOnly on by default
        {{{"DescOnly", "0"}, {"PricePiece", "1"}}, "Soft<li>Cotton</li>", 3},
    };
    for (const Case &c : cases) {
        // ItemInfo is emptied before each case, so the scalar queries read only the row of that
        // run.
        App::db().exec("DELETE FROM ItemInfo");
        run(options("aliexpress", Custom::KindItems, "http://www.aliexpress.com/item/1005.html", c.fields));
        // The expected description is read from UTF-8 text.
        EXPECT_EQ(App::db().scalar("SELECT description FROM ItemInfo").toString(), QString::fromUtf8(c.description));
        EXPECT_DOUBLE_EQ(App::db().scalar("SELECT price FROM ItemInfo").toDouble(), c.price);
        // The ItemID is the number taken from the item address.
        EXPECT_EQ(App::db().scalar("SELECT ItemID FROM ItemInfo").toString(), "1005");
    }
}

TEST_F(MembersTest, MonotaroPagesGoThroughTheRunsOwnProxy)
{
    serve("www.monotaro.com", "/item/m1", product("m1", "Wrench"));
    ::Test::LoopbackProxy proxy(m_market, {QStringLiteral("www.monotaro.com")});
    run(options("monotaro", Custom::KindItems, "http://www.monotaro.com/item/m1",
                {{"ProxyHost", "127.0.0.1"}, {"ProxyPort", QString::number(proxy.port())}}));
    EXPECT_EQ(itemIds(), QStringList{"m1"}) << m_log.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("通过代理 127.0.0.1:%1 下载。").arg(proxy.port())));
    // A proxied request carries the absolute address in its GET line, so the page can only have
    // gone through the run's own proxy.
    EXPECT_TRUE(proxy.forwarded().contains(QStringLiteral("GET http://www.monotaro.com/item/m1"))) << proxy.forwarded().join(u'\n').toStdString() << " refused: " << proxy.refused().join(u'\n').toStdString();
}

TEST_F(MembersTest, WyaogNamesBecomeValueIdsAndPriceTiers)
{
    // The site's pages are GBK.
    m_market.route("www.wyaog.com", "/item/w1",
                   CustomFixtures::page("<h1 class=\"product-title\">T恤</h1><span class=\"product-price\">59</span><ul>"
                                        "<li class=\"size\">M</li><li class=\"size\">XL</li><li class=\"colour\">黑色</li>"
                                        "<li class=\"colour\">天蓝</li></ul>",
                                        "GBK"));
    serve("www.wyaog.com", "/list/1.html", list({"w1"}, {}));
    run(options("wyaog", Custom::KindCategory, "http://www.wyaog.com/list/1.html"));
    // Each size and colour name becomes its value id followed by ";", sizes before colours; the
    // colour without an id is logged and left out.
    EXPECT_EQ(App::db().scalar("SELECT propertiesStr FROM ItemInfo").toString(), "20509:28315;20509:28317;1627207:28341;");
    EXPECT_TRUE(logged("没有对应属性值的尺码或颜色：天蓝"));
    m_log.clear();
    run(options("wyaog", Custom::KindItems, "http://www.wyaog.com/item/w1"));
    EXPECT_TRUE(logged("该网站不支持此下载方式。"));   // wyaog takes category addresses only

    QString error;
    std::optional<Custom::SiteTable> t = Custom::loadTable("wyaog", &error);
    ASSERT_TRUE(t) << error.toStdString();
    const Custom::Item item = Custom::ParseItem(
        "<li class=\"size\">M</li><li class=\"size\">XL</li><li class=\"colour\">黑色</li><li class=\"colour\">天蓝</li>"
        "<li class=\"size\">M</li>",
        *t, "http://www.wyaog.com/item/w1");
    // Names mapped to value ids, grouped by "sizes" and "colours".
    const QHash<QString, QHash<QString, QString>> maps{{"sizes", {{"M", "20509:28315"}, {"XL", "20509:28317"}}},
                                                        {"colours", {{"黑色", "1627207:28341"}}}};
    QStringList missing;
    // M appears twice on the page but its id is written only once.
    EXPECT_EQ(Custom::PropertyIds(item, maps, &missing), "20509:28315;20509:28317;1627207:28341;");
    EXPECT_EQ(missing, QStringList{QStringLiteral("天蓝")});

    t = Custom::loadTable("mouser", &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_EQ(t->delay, 5000);
    const Custom::Item tiers = Custom::ParseItem(
        "<span class=\"price-tier1\">¥10.00</span><span class=\"price-tier3\">¥8.50</span>", *t, "http://www.mouser.cn/p/1");
    // The page has tiers 1 and 3; the missing tier 2 is stored as -1 so that later tiers keep
    // their positions.
    EXPECT_EQ(tiers.tiers, (QList<double>{10, -1, 8.5}));
}

TEST_F(MembersTest, YissTakesThePostsOfItsTimeWindow)
{
    const QString host = QStringLiteral("www.yiss.com");
    // Two posts dated before and inside the window; only the newer one has an item page.
    serve(host, "/board/list.php?cate=1",
          "<table><tr class=\"post\"><td class=\"subject\"><a href=\"/board/view.php?no=1\">Old</a></td>"
          "<td class=\"date\">2020-01-01 10:00:00</td></tr>"
          "<tr class=\"post\"><td class=\"subject\"><a href=\"/board/view.php?no=2\">New</a></td>"
          "<td class=\"date\">2020-03-01 10:00:00</td></tr></table>");
    serve(host, "/board/view.php?no=2", "<h3 class=\"subject\">New bag</h3><span class=\"price\">35,000</span>");
    run(options("yiss", Custom::KindCategory, "http://www.yiss.com/board/list.php?cate=1",
                {{Custom::kFieldFrom, "2020-02-01 00:00:00"}, {Custom::kFieldTo, "2020-12-31 23:59:59"}}));
    EXPECT_TRUE(logged("本次时间段设为从 2020-02-01 00:00:00 到 2020-12-31 23:59:59"));
    EXPECT_TRUE(logged("不在设定的时间段内，跳过：Old"));
    // The ItemID is taken from the post's number, "no=2".
    EXPECT_EQ(itemIds(), QStringList{"2"}) << m_log.join('\n').toStdString();
    // One item page request in total: the post outside the window is refused from the list without
    // its page being read.
    EXPECT_EQ(m_market.hits(host, "/board/view.php"), 1);
}

TEST_F(MembersTest, PostBackWithoutABrowserReadsTheFirstPageAndSaysSo)
{
    const QString host = QStringLiteral("www.as-online.jp");
    serve(host, "/list/1.html",
          list({"a1"}, "<span class=\"page-current\">1</span><a href=\"javascript:__doPostBack()\">2</a></div>"));
    serve(host, "/item/a1", product("a1", "Part a1"));
    run(options("asonline", Custom::KindCategory, "http://www.as-online.jp/list/1.html"));
    EXPECT_EQ(itemIds(), QStringList{"a1"});
    // Only page 1 is read, the missing browser is logged, and the run ends WithFailures instead of
    // AllDone.
    EXPECT_TRUE(logged("该网站要在浏览器中翻页，没有可用的浏览器，第2页起未读取。"));
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);
}

TEST_F(MembersTest, MonotaroShopMainPageIsWalkedAsACategory)
{
    const QString host = QStringLiteral("www.monotaro.com");
    serve(host, "/s/shop1/", list({"m1"}, {}));
    serve(host, "/item/m1", product("m1", "Wrench"));
    // A shop address is walked like a category list, and the run is recorded under the shop kind.
    run(options("monotaro", Custom::KindShop, "http://www.monotaro.com/s/shop1/"));
    EXPECT_EQ(itemIds(), QStringList{"m1"}) << m_log.join('\n').toStdString();
    EXPECT_EQ(App::db().scalar("SELECT JobKind FROM DownloadRun").toString(), "custom/monotaro-shop");
}

TEST_F(MembersTest, KongfzPostageReachesTheRowAndThePackage)
{
    const QString host = QStringLiteral("www.kongfz.com");
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    m_market.route(host, "/img/k1_s.jpg", pic);
    struct Case {
        const char *postage;   // the page's postage text; null: the page shows none
        bool option;           // 下载运费
        double fees;           // post, express and EMS alike; 0: the fixed 8, 15, 20
        int shippingOption;
    };
    // A figure sets all three fees with shippingOption 1; free postage gives fees of 0 with
    // shippingOption 2; no figure, no postage text, or the option turned off all give the fixed 8,
    // 15 and 20 with shippingOption 1.
    const Case cases[] = {
        {"快递 ¥6.50", true, 6.5, 1},
        {"包邮", true, 0, 2},
        {"运费待议", true, -1, 1},   // no figure and not free: the fixed fees
        {nullptr, true, -1, 1},
        {"快递 ¥6.50", false, -1, 1},
    };
    for (const Case &c : cases) {
        // Each case's postage text, or "none", is shown in a failure.
        SCOPED_TRACE(c.postage ? c.postage : "none");
        App::db().exec("DELETE FROM ItemInfo");
        const QString shown = c.postage ? QStringLiteral("<span class=\"product-postage\">%1</span>").arg(QString::fromUtf8(c.postage))
                                        : QString();
        serve(host, "/item/k1", product("k1", "论语集注", shown));
        run(options("kongfz", Custom::KindItems, "http://www.kongfz.com/item/k1",
                    {{Custom::kFieldPostage, c.option ? "1" : "0"}}));
        // The row with the highest id is the one this run stored.
        const QVariantMap row = App::ItemStore(App::db()).row(App::db().scalar("SELECT max(id) FROM ItemInfo").toLongLong());
        ASSERT_EQ(row.value("ItemID").toString(), "k1") << m_log.join('\n').toStdString();
        EXPECT_DOUBLE_EQ(row.value("OrdinaryPostFee").toDouble(), c.fees >= 0 ? c.fees : 8);
        EXPECT_DOUBLE_EQ(row.value("FastPostFee").toDouble(), c.fees >= 0 ? c.fees : 15);
        EXPECT_DOUBLE_EQ(row.value("EmsPostFee").toDouble(), c.fees >= 0 ? c.fees : 20);
        EXPECT_EQ(row.value("shippingOption").toInt(), c.shippingOption);
    }

    // The package line of the last run with the postage: its three fees.
    App::db().exec("DELETE FROM ItemInfo");
    serve(host, "/item/k1", product("k1", "论语集注", "<span class=\"product-postage\">快递 ¥6.50</span>"));
    run(options("kongfz", Custom::KindItems, "http://www.kongfz.com/item/k1", {{Custom::kFieldPostage, "1"}}));
    QDir().mkpath(m_folder.file("out"));
    const QString file = m_folder.file("out/kongfz.csv");
    Export::TExportCSV2015_thr exporter;
    // Exports the last shop with every package option turned on, then reads the file back.
    exporter.setExportType(1);
    exporter.setShopID(App::ShopStore(App::db()).list().last().ShopID);
    exporter.setSavePath(file);
    exporter.setIMGPath(m_folder.file("out/kongfz/"));
    exporter.setOptions(Export::PackageOptions::allOn());
    exporter.runHere();
    ASSERT_EQ(exporter.outcome(), Export::TExportCSV2015_thr::Outcome::Exported) << exporter.errorText().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Export::PackageContent content;
    ASSERT_EQ(Export::readPackage(f.readAll(), &content), Export::PackageProblem::None);
    ASSERT_EQ(content.items.size(), 1);
    // The values of the item's line are keyed by the header's column names.
    const QVariantMap line = Export::PackageColumnMap(content.header).values(Export::packageFields(content.items[0].text));
    EXPECT_DOUBLE_EQ(line.value("OrdinaryPostFee").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(line.value("FastPostFee").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(line.value("EmsPostFee").toDouble(), 6.5);
    EXPECT_EQ(line.value("title").toString(), QStringLiteral("论语集注"));
}

TEST_F(MembersTest, KongfzRepeatFilterRefusesByAddressByCodeAndWithinTheRun)
{
    const QString host = QStringLiteral("www.kongfz.com");
    // k1's address and k2's code are stored in another shop; k3 is listed twice.
    serve(host, "/list/1.html", list({"k1", "k2x", "k3", "k3"}, {}));
    serve(host, "/item/k1", product("k1", "旧书一"));
    serve(host, "/item/k2x", product("k2", "旧书二"));
    serve(host, "/item/k3", product("k3", "旧书三"));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    for (const char *c : {"k1", "k2", "k3"})
        m_market.route(host, QStringLiteral("/img/%1_s.jpg").arg(c), pic);
    // The stored rows belong to a separate shop, which each case keeps while it deletes everything
    // else.
    App::ItemStore(App::db()).append({{"ShopID", "20200101000000000"}, {"ItemID", "old1"},
                                      {"ItemURL", "http://www.kongfz.com/item/k1"}});
    App::ItemStore(App::db()).append({{"ShopID", "20200101000000000"}, {"ItemID", "k2"}});
    struct Case {
        const char *noRepeat;
        QStringList saved;
        int refusals;
    };
    // With the repeat filter on, k1 is refused by address, k2 by code and the second k3 within the
    // run, leaving only k3 and 3 refusals; with it off, all four are saved, including k3 twice and
    // k2 under the code read from its page.
    const Case cases[] = {
        {"1", {"k3"}, 3},
        {"0", {"k1", "k2", "k3", "k3"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noRepeat);
        App::db().exec("DELETE FROM ItemInfo WHERE ShopID <> '20200101000000000'");
        m_log.clear();
        // Hit counts are reset so the check below counts only this run's requests.
        m_market.clearRequests();
        run(options("kongfz", Custom::KindCategory, "http://www.kongfz.com/list/1.html", {{Custom::kFieldNoRepeat, c.noRepeat}}));
        QStringList saved;
        // Rows are read in id order, which is the order the run saved them.
        App::Query q(App::db(), "SELECT ItemID FROM ItemInfo WHERE ShopID <> '20200101000000000' ORDER BY id");
        while (q.next())
            saved << q.text(0);
        EXPECT_EQ(saved, c.saved) << m_log.join('\n').toStdString();
        EXPECT_EQ(m_log.filter(QStringLiteral("以前已经下载过此宝贝，此次跳过...")).size(), c.refusals);
        // A stored address is refused from the list alone, before its page is read.
        EXPECT_EQ(m_market.hits(host, "/item/k1"), c.refusals ? 0 : 1);
        EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    }
}
