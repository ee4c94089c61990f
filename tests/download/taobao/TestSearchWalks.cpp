// The search result walks and the distribution platform's walk against fake
// pages over loopback: a real job, a real SQLite file, real HTTP(S).
#include "SearchFixtures.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/taobao/Distribution.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/ReadShop.h"
#include "download/taobao/SearchPages.h"
#include "support/ScriptedBrowser.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using namespace Taobao;
using namespace SearchFixtures;

namespace {

// Each test owns a throw-away program folder and a Market that answers the walks' requests over
// loopback. run() collects the log, the counters and the job's ending for the assertions.
class SearchWalkTest : public ::testing::Test {
protected:
    // Builds the options for one walk. Pictures are downloaded only on distribution runs, so
    // search tests touch nothing beyond list and item pages.
    DownloadOptions options(int kind, const QString &address) const
    {
        DownloadOptions o;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.IERetryWhenException = false;
        o.DownloadType = kind;
        o.CatURL = address;
        o.CatName = QStringLiteral("搜索");
        // Search runs read their pages as UTF-8; the platform's pages say what they are.
        if (kind == DownloadSearch)
            o.EncodeName = QStringLiteral("utf-8");
        o.DoNotDownPic = kind != DownloadDistribution;
        o.DownloadWirelessDesc = false;
        return o;
    }
    // Runs the job on the calling thread without pauses. It then waits up to 30 s for the picture
    // pool to go idle, so downloads have finished before files are checked or the folder goes
    // away.
    void run(const DownloadOptions &o, Web::Browser *browser = nullptr)
    {
        TReadShop job(o);
        job.setSleep([](int) {});
        job.setBrowser(browser);
        QObject::connect(&job, &App::Job::logLine, [this](const QString &l) { m_log << l; });
        job.runHere();
        PicturePool::instance().waitForIdle(30000);
        m_counters = job.counters();
        m_ending = job.ending();
    }
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log)
            if (l.contains(text))
                return true;
        return false;
    }
    // Counts requests whose host and full target, query included, match exactly. It is stricter
    // than a prefix match.
    int hits(const QString &host, const QString &target) const
    {
        int n = 0;
        for (const auto &r : m_market.requests())
            n += r.host == host && r.target == target ? 1 : 0;
        return n;
    }
    // ItemID -> title of the run's one shop.
    QMap<QString, QString> titles() const
    {
        QMap<QString, QString> out;
        const QList<App::TShop> shops = App::ShopStore(App::db()).list();
        EXPECT_EQ(shops.size(), 1);
        App::Query q = App::db().query("select ItemID, title from ItemInfo");
        while (q.next())
            out.insert(q.text(0), q.text(1));
        return out;
    }
    QString log() const { return m_log.join(u'\n'); }

    // A distribution run of `workers` against `market`; `onSaved` runs on the
    // job's thread after each product stored.
    struct FxRun {
        QStringList rows;       // ItemID, title, price, pictures and address of each row, in row order
        QStringList ids;
        // Taken from the Market's peak of delayed answers pending at once: 1 means the products
        // were read one after another.
        int inFlight = 0;       // most late answers waited for at once
        qint64 runId = 0;
        App::Job::Ending ending = App::Job::Ending::AllDone;
        QStringList log;
    };
    // resume, when non-zero, continues that journal run instead of starting a new one. onSaved
    // fires on each log line carrying the success marker, so it can act in the middle of the run.
    FxRun runFx(Market &market, int workers, qint64 resume = 0, const std::function<void(TReadShop &)> &onSaved = {})
    {
        DownloadOptions o = options(DownloadDistribution, kFxSearch);
        o.Workers = workers;
        TReadShop job(o);
        job.setSleep([](int) {});
        if (resume)
            job.setResume(resume);
        FxRun out;
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
            out.log << l;
            if (onSaved && l.contains(QStringLiteral("..成功！")))
                onSaved(job);
        });
        // Takes the peak once before the run so that the value read after it covers this run only.
        market.takePeakDelayed();
        job.runHere();
        out.inFlight = market.takePeakDelayed();
        PicturePool::instance().waitForIdle(30000);
        out.runId = job.runId();
        out.ending = job.ending();
        // Rows of the job's first shop in insertion order. Each row is joined with '|' so two runs
        // can be compared as plain lists.
        App::Query q = App::db().query("select ItemID, title, price, PicList, ItemURL from ItemInfo where ShopID=? order by id",
                                       {job.shopIds().value(0)});
        while (q.next()) {
            out.ids << q.text(0);
            out.rows << QStringList{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)}.join(u'|');
        }
        return out;
    }
    // Products [1, n] on one result page, each product page answered `delays[id - 1]` ms late.
    static void serveLateFx(Market &market, int n, const QList<int> &delays)
    {
        market.route(kFxHost, fxPageTarget(1), utf8(fxResultPage(1, 1, 1, n)));
        serveFxProducts(market, 1, n);
        for (int id = 1; id <= n; ++id) {
            // Products three and four name no id: each takes a time stamp of its own.
            Market::Response r = utf8(fxProductPage(id, id != 3 && id != 4), false);
            // QList::value returns 0 past the end, so a short delays list answers the remaining
            // products at once.
            r.delayMs = delays.value(id - 1);
            market.route(kFxHost, QStringLiteral("/product/detail.htm?pid=%1").arg(id), r);
        }
    }
    // The rows with their time-stamp ids (and the picture names made of them) masked.
    static QStringList stampless(const FxRun &r)
    {
        // Masks every run of 17 digits. Time-stamp ids and the picture names built from them then
        // compare equal across runs.
        static const QRegularExpression stamp(QStringLiteral("\\d{17}"));
        QStringList rows = r.rows;
        for (QString &row : rows)
            row.replace(stamp, QStringLiteral("<stamp>"));
        return rows;
    }

    ProgramFolder m_folder;
    Market m_market;
    QStringList m_log;
    RunCounters m_counters;
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
};

} // namespace

TEST_F(SearchWalkTest, TheAddressChoosesTheWalk)
{
    using Search::Walk;
    // The host and path alone choose the walk. Both the itemlist path and the market index page
    // lead to the category list walk.
    const std::pair<const char *, Walk> cases[] = {
        {"https://list.taobao.com/itemlist/a.htm?cat=1", Walk::CategoryList},
        {"https://www.taobao.com/market/nvzhuang/index.htm", Walk::CategoryList},
        {"https://list.tmall.com/search_product.htm?q=a", Walk::TmallList},
        {"https://ai.taobao.com/search/index.htm?key=a", Walk::Recommend},
        {"https://pub.alimama.com/promo/search/index.htm?q=a", Walk::Affiliate},
        {"https://s.taobao.com/search?q=a", Walk::Search},
    };
    for (const auto &[address, walk] : cases)
        EXPECT_EQ(Search::walkFor(QString::fromLatin1(address)), walk) << address;
}

TEST_F(SearchWalkTest, PageAddressRules)
{
    // Rules checked: the s= offset is appended, replaced in place (keeping its position and the
    // fragment) or rewritten from 0. The recommendation template adds pagesize=120. The
    // distribution page address drops any existing query and keeps only pagenum.
    const std::pair<QString, const char *> cases[] = {
        {Search::withOffset("https://s.taobao.com/search?q=a", 44), "https://s.taobao.com/search?q=a&s=44"},
        {Search::withOffset("https://s.taobao.com/search?s=44&q=a#top", 88), "https://s.taobao.com/search?s=88&q=a#top"},
        {Search::withOffset("https://s.taobao.com/search?q=a&s=0", 44), "https://s.taobao.com/search?q=a&s=44"},
        {Search::affiliateDataAddress("https://pub.alimama.com/promo/search/index.htm?q=a"),
         "https://pub.alimama.com/items/search.json?q=a&perPageSize=40"},
        {Search::affiliateTemplate("https://pub.alimama.com/items/search.json?q=a&toPage=3&perPageSize=40").page(4),
         "https://pub.alimama.com/items/search.json?q=a&toPage=4&perPageSize=40"},
        {Search::affiliateTemplate("https://pub.alimama.com/items/search.json?q=a&toPage=0").page(1),
         "https://pub.alimama.com/items/search.json?q=a&toPage111=0&toPage=1"},
        {Search::recommendTemplate("https://ai.taobao.com/search/index.htm?key=a&page=5").page(6),
         "https://ai.taobao.com/search/index.htm?key=a&page=6&pagesize=120"},
        {Distribution::pageAddress("https://fenxiao.taobao.com/search.htm", 2), "https://fenxiao.taobao.com/search.htm?pagenum=2"},
        {Distribution::pageAddress("https://fenxiao.taobao.com/search.htm?pagenum=1&sort=p", 2),
         "https://fenxiao.taobao.com/search.htm?pagenum=2"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got, QString::fromLatin1(want));
    // start is the page number already in the address, so a walk begun mid-list continues from
    // there.
    EXPECT_EQ(Search::affiliateTemplate("https://pub.alimama.com/items/search.json?q=a&toPage=3").start, 3);
    EXPECT_EQ(Search::recommendTemplate("https://ai.taobao.com/search/index.htm?key=a&page=5").start, 5);
}

TEST_F(SearchWalkTest, SearchResultsFollowTheOffsetAndStopWhereTheNextLinkLeadsBack)
{
    // Page 1: 36 entries and no link, so the next page is the offset one;
    // page 2 links back to page 1. A list title's entities are stored as text.
    const QString first = QStringLiteral("https://s.taobao.com/search?q=a&style=grid");
    // The options give style=grid, but the route answers only style=list. The run therefore has to
    // rewrite the address before its first read.
    m_market.route("s.taobao.com", "/search?q=a&style=list",
                   utf8(searchPage(1, "1/2", 2001, 2036, {}, QStringLiteral("It&#39;s &quot;新&quot; &amp; 好"))));
    // Page 1 holds 36 entries (2001..2036), so the offset page is s=36. Its link points back to
    // page 1, which ends the walk.
    m_market.route("s.taobao.com", "/search?q=a&style=list&s=36",
                   utf8(searchPage(2, "2/2", 2037, 2038, QStringLiteral("/search?q=a&style=list"))));
    DownloadOptions o = options(DownloadSearch, first);
    o.OnlyTitleAndURL = true;
    run(o);

    const QMap<QString, QString> t = titles();
    EXPECT_EQ(t.size(), 38) << log().toStdString();
    EXPECT_EQ(t.value("2001"), "It's \"新\" & 好");
    EXPECT_EQ(t.value("2038"), title(2038));
    // A title-only record has no price to read, so 0 is stored.
    EXPECT_EQ(App::db().scalar("select price from ItemInfo where ItemID='2038'").toDouble(), 0.0);
    EXPECT_TRUE(logged("当前页面: 1  (1/2)")) << log().toStdString();
    EXPECT_TRUE(logged("正在下载第 37 (37/2/2) 个宝贝 宝贝2037 ..."));
    EXPECT_TRUE(logged("下载完毕,新页面已经下载过,停止下载! https://s.taobao.com/search?q=a&style=list"));
    EXPECT_TRUE(logged("下载完成.共下载 38 个，成功 38 个，失败 0 个。"));
    // With OnlyTitleAndURL set, no item page is ever requested.
    EXPECT_EQ(hits("item.taobao.com", "/item.htm?id=2001"), 0);   // title and address only
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

TEST_F(SearchWalkTest, FourWorkersReadSearchResultsAheadAndTheRunTakesThemInOrder)
{
    m_market.route("s.taobao.com", "/search?q=w", utf8(searchPage(1, "1/9", 2801, 2812)));
    serveItems(m_market, 2801, 2812);
    // Item pages answer late: read ahead, four come in the time of one.
    for (int id = 2801; id <= 2812; ++id) {
        // Every item page answers 300 ms late. Only then can overlapping reads show up in the peak
        // of delayed answers.
        Market::Response late = utf8(ShopFixtures::itemPage(QString::number(id), title(id), QStringLiteral("12.50"), 0), false);
        late.delayMs = 300;
        m_market.route("item.taobao.com", QStringLiteral("/item.htm?id=%1").arg(id), late);
    }
    DownloadOptions o = options(DownloadSearch, QStringLiteral("https://s.taobao.com/search?q=w"));
    o.KeywordsList = {title(2805)};   // the filter refuses one entry
    // Items of the newest shop in id order. Each run creates its own shop, so the two runs are
    // compared without clearing the table.
    const auto lastShopItems = [] {
        const QVariant shop = App::db().scalar("select ShopID from ShopInfo order by id desc limit 1");
        QStringList ids;
        App::Query q = App::db().query("select ItemID from ItemInfo where ShopID=? order by id", {shop});
        while (q.next())
            ids << q.text(0);
        return ids;
    };
    m_market.takePeakDelayed();
    run(o);
    // One worker never has more than one late answer pending.
    EXPECT_EQ(m_market.takePeakDelayed(), 1);
    const QStringList one = lastShopItems();
    ASSERT_EQ(one.size(), 11) << log().toStdString();
    EXPECT_FALSE(one.contains("2805"));

    m_market.clearRequests();
    m_log.clear();
    o.Workers = 4;
    run(o);
    // The late item pages were waited for side by side (not a timing).
    EXPECT_GE(m_market.takePeakDelayed(), 2);
    // Four workers must store the same items in the same order as one worker.
    EXPECT_EQ(lastShopItems(), one);
    EXPECT_TRUE(logged("同时下载 4 个宝贝。"));
    // What the filter refuses is never fetched; the rest once each.
    EXPECT_EQ(hits("item.taobao.com", "/item.htm?id=2805"), 0);
    for (const QString &id : one)
        EXPECT_EQ(hits("item.taobao.com", "/item.htm?id=" + id), 1) << id.toStdString();
}

TEST_F(SearchWalkTest, SearchPageOfFewEntriesWithoutLinkIsTheLast)
{
    // 35 entries is fewer than the 36 seen on a full page, and there is no next link, so page 1 is
    // the last and the search host is asked only once.
    m_market.route("s.taobao.com", "/search?q=b", utf8(searchPage(1, "1/9", 2101, 2135)));
    serveItems(m_market, 2101, 2135);
    run(options(DownloadSearch, QStringLiteral("https://s.taobao.com/search?q=b")));
    EXPECT_EQ(titles().size(), 35) << log().toStdString();
    EXPECT_EQ(titles().value("2101"), title(2101));   // read from the item page
    EXPECT_EQ(m_market.hits("s.taobao.com", "/search"), 1);
}

TEST_F(SearchWalkTest, RestrictedSearchPageGoesToTheBrowserAndFailsWithoutOne)
{
    Market::Response restricted = Market::html(Market::restrictionPage());
    // A plain fetch gets the restriction page. The search results are only served through the
    // browser loader.
    restricted.browserBody = searchPage(1, "1/1", 2151, 2152).toUtf8();
    m_market.route("s.taobao.com", "/search?q=r", restricted);
    DownloadOptions o = options(DownloadSearch, QStringLiteral("https://s.taobao.com/search?q=r"));
    o.OnlyTitleAndURL = true;
    run(o);
    // Without a browser nothing can be read. The run leaves no shop behind and ends as
    // NothingDone.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());   // nothing read: no empty shop left behind
    EXPECT_TRUE(logged("读取页面失败: ")) << log().toStdString();
    EXPECT_EQ(m_ending, App::Job::Ending::NothingDone);

    // A second ProgramFolder is made before the browser run, and titles() then finds exactly one
    // shop holding the two entries.
    ProgramFolder folder;
    ::Test::ScriptedBrowser browser;
    browser.setLoader(m_market.browserLoader());
    run(o, &browser);
    EXPECT_TRUE(browser.navigations().contains("https://s.taobao.com/search?q=r")) << browser.navigations().join('\n').toStdString();
    EXPECT_EQ(titles().keys(), (QStringList{"2151", "2152"})) << log().toStdString();
}

TEST_F(SearchWalkTest, CategoryListReadsItsDataByOffset)
{
    const QString page = QStringLiteral("/itemlist/nvzhuang.htm?cat=16");
    // The list page only carries the data query in a hidden input, escaped as &amp;. The walk must
    // unescape it and add the fixed _ksTS, callback and json parameters.
    m_market.route("list.taobao.com", page,
                   utf8(QStringLiteral("<input type=\"hidden\" id=\"J_FirstAPI\" value=\"cat=16&amp;data=1\" />")));
    const QString data = QStringLiteral("/itemlist/nvzhuang.htm?cat=16&data=1&_ksTS=1379747364315_533&callback=jsonp534&json=on");
    m_market.route("list.taobao.com", data, utf8(categoryData(1, 2, 2201, 2202), false));
    // After two entries the next data page is s=2. With a total of 2 pages, s=4 must never be
    // requested.
    m_market.route("list.taobao.com", data + "&s=2", utf8(categoryData(2, 2, 2203, 2204), false));
    serveItems(m_market, 2201, 2204);
    run(options(DownloadSearch, "https://list.taobao.com" + page));
    EXPECT_EQ(titles().keys(), (QStringList{"2201", "2202", "2203", "2204"})) << log().toStdString();
    EXPECT_TRUE(logged("当前页面: 2  (2/2)"));
    EXPECT_EQ(hits("list.taobao.com", data + "&s=4"), 0);
}

TEST_F(SearchWalkTest, TmallListJumpsToTheNextPageUpToTheTotal)
{
    m_market.route("list.tmall.com", "/search_product.htm?q=a", utf8(tmallPage(1, 2, 2301, 2302)));
    // Page 2 is reached by prefixing jumpto and totalPage to the query. The exactly two requests
    // show that no item page is read.
    m_market.route("list.tmall.com", "/search_product.htm?jumpto=2&totalPage=2&q=a", utf8(tmallPage(2, 2, 2303, 2303)));
    DownloadOptions o = options(DownloadSearch, QStringLiteral("https://list.tmall.com/search_product.htm?q=a"));
    o.OnlyTitleAndURL = true;
    run(o);
    EXPECT_EQ(titles().keys(), (QStringList{"2301", "2302", "2303"})) << log().toStdString();   // no promotion entry
    EXPECT_TRUE(logged("当前页面: 2  (2/2)"));
    EXPECT_EQ(m_market.requests().size(), 2);
}

TEST_F(SearchWalkTest, RecommendationSiteEndsAtItsNoResultPage)
{
    const QString base = QStringLiteral("/search/index.htm?key=a&page=%1&pagesize=120");
    m_market.route("ai.taobao.com", base.arg(1), utf8(recommendPage(2401, 2402)));
    m_market.route("ai.taobao.com", base.arg(2), utf8(recommendPage(2403, 2403)));
    // Page 3 carries the no-result marker, which ends the walk as AllDone.
    m_market.route("ai.taobao.com", base.arg(3), utf8(QStringLiteral("<div class=\"no-r-msg-body\">没有找到</div>")));
    DownloadOptions o = options(DownloadSearch, QStringLiteral("https://ai.taobao.com/search/index.htm?key=a"));
    o.OnlyTitleAndURL = true;
    run(o);
    EXPECT_EQ(titles().keys(), (QStringList{"2401", "2402", "2403"})) << log().toStdString();
    EXPECT_TRUE(logged("准备下载第3页链接: https://ai.taobao.com" + base.arg(3)));
    EXPECT_TRUE(logged("本页无宝贝，下载完毕!"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

TEST_F(SearchWalkTest, RecommendationSiteThatKeepsFailingEndsAfterTheEnginesBound)
{
    m_market.route("ai.taobao.com", "/search/index.htm", Market::html("busy", 500));
    // Every page answers 500. The walk starts at page 4, taken from the address, and reads pages
    // 4, 5 and 6 three times each: 9 hits, divided by 3 gives 3. Three pages in a row without an
    // item end it.
    run(options(DownloadSearch, QStringLiteral("https://ai.taobao.com/search/index.htm?key=a&page=4")));
    EXPECT_EQ(m_market.hits("ai.taobao.com", "/search/index.htm") / 3, 3) << log().toStdString();   // 3 tries a page
    EXPECT_TRUE(logged("准备下载第6页链接: "));
    EXPECT_FALSE(logged("准备下载第7页链接: "));
    EXPECT_TRUE(logged("连续 3 页未能读出任何宝贝，停止读取列表。"));
    EXPECT_EQ(m_ending, App::Job::Ending::NothingDone);
}

TEST_F(SearchWalkTest, AffiliateWalkTakesEveryEntryAndStopsBelowAFullPage)
{
    const QString data = QStringLiteral("/items/search.json?q=a&perPageSize=40&toPage=%1");
    // Page 1 holds 40 entries, a full page, so page 2 is read. Page 2 holds 39, so page 3 is never
    // asked for.
    m_market.route("pub.alimama.com", data.arg(1), utf8(affiliateData(2501, 2540), false));
    m_market.route("pub.alimama.com", data.arg(2), utf8(affiliateData(2541, 2579), false));
    serveItems(m_market, 2501, 2579);
    DownloadOptions o = options(DownloadSearch, QStringLiteral("https://pub.alimama.com/promo/search/index.htm?q=a"));
    o.KeywordsList = {QStringLiteral("山寨")};   // no filter here
    o.OnlyTitleAndURL = true;                   // nor list records
    run(o);
    const QMap<QString, QString> t = titles();
    EXPECT_EQ(t.size(), 79) << log().toStdString();
    EXPECT_EQ(t.value("2501"), title(2501));   // the black-listed list title did not keep it out
    EXPECT_EQ(hits("pub.alimama.com", data.arg(3)), 0);
    // The 41st item is the first entry of page 2, which shows the counter runs on across pages.
    EXPECT_TRUE(logged("正在下载第 41 (1/2) 个宝贝 "));
    EXPECT_FALSE(logged("下载完成.共下载"));
}

TEST_F(SearchWalkTest, ListDrivenSearchLinesEachGetTheirShop)
{
    m_market.route("s.taobao.com", "/search?q=c", utf8(searchPage(1, "1/1", 2601, 2602)));
    m_market.route("list.tmall.com", "/search_product.htm?q=c", utf8(tmallPage(1, 1, 2603, 2603)));
    DownloadOptions o = options(DownloadShop, {});
    o.isNewDown = true;
    o.NewDownType = NewDownSearch;
    // One address per line. The first line carries a name before "=". Each line gets its own shop,
    // and DItemCountType 1 caps each line at one item.
    o.URList = QStringLiteral("甲=https://s.taobao.com/search?q=c\nhttps://list.tmall.com/search_product.htm?q=c\n");
    o.EncodeName = QStringLiteral("utf-8");
    o.OnlyTitleAndURL = true;
    o.DItemCountType = 1;   // one item a line
    o.DItemCount = 1;
    run(o);
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 2) << log().toStdString();
    for (const App::TShop &shop : shops)
        EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shop.ShopID), 1) << shop.ShopName.toStdString();
    EXPECT_TRUE(logged("当前链接已经下载够 1 个，退出下载。"));
    EXPECT_FALSE(logged("暂不可用"));
}

// --- distribution platform ---

TEST_F(SearchWalkTest, DistributionProductParsesToItsRecord)
{
    // The parser keeps the title's entity as it stands. The walk test finds " & " in the stored
    // title, so decoding happens later.
    QString page = fxProductPage(7);
    const App::ItemRecord r = Distribution::ParseDistributionItem(page);
    EXPECT_EQ(r.title, "产品7 &amp; 配件");
    EXPECT_EQ(r.category, 50010850);
    EXPECT_EQ(r.quantity, 25);
    EXPECT_DOUBLE_EQ(r.price, 88.0);
    EXPECT_EQ(r.shippingOption, 2);
    EXPECT_EQ(r.catPathStr, "连衣裙,");
    EXPECT_EQ(r.properties, "材质=棉;颜色=黑色;颜色=白色;");
    EXPECT_EQ(r.sku.sellPropertiesStr, "1627207:28341;1627207:28320;");
    EXPECT_EQ(r.sku.sellPropertiesName, "1627207:28341:黑色;");
    // A price range is no price; the cart's category wins over the crumbs.
    page.replace("<span>零售价：</span>88.00元", "<span>零售价区间：</span><em>80.00 - 90.00元</em>");
    page += "<a href=\"/cart.htm?category=item_50000671&x=1\">";
    EXPECT_DOUBLE_EQ(Distribution::ParseDistributionItem(page).price, 0.0);
    EXPECT_EQ(Distribution::ParseDistributionItem(page).category, 50000671);
}

TEST_F(SearchWalkTest, DistributionWalkStoresEveryProductWithItsPictures)
{
    // Page 1 lists products 1 and 2, page 2 lists product 3, and the product page of 3 names no
    // id.
    m_market.route(kFxHost, fxPageTarget(1), utf8(fxResultPage(1, 2, 1, 2)));
    m_market.route(kFxHost, fxPageTarget(2), utf8(fxResultPage(2, 2, 3, 3)));
    serveFxProducts(m_market, 1, 3);
    // No product id: the product is stored under a time stamp, its pictures too.
    m_market.route(kFxHost, "/product/detail.htm?pid=3", utf8(fxProductPage(3, false), false));
    // No list picture: the selected gallery tab's.
    QString noPicture = fxResultPage(1, 2, 1, 2);
    noPicture.replace("<img src=\"//img.alicdn.com/fx/2.jpg_80x80.jpg\">", "");
    m_market.route(kFxHost, fxPageTarget(1), utf8(noPicture));
    // An empty nodes.txt still switches the description to title, CRLF and item address, as in the
    // description clean-up test.
    m_folder.write("nodes.txt", "");
    DownloadOptions o = options(DownloadDistribution, kFxSearch);
    o.DItemCount = 1;                             // no item limit here
    o.KeywordsList = {QStringLiteral("产品")};    // nor filters
    run(o);

    App::Query q = App::db().query("select ItemID, title, price, quantity, auctionType, LocalPic, PicList, description, "
                                   "SellProperties, SellProperties_Name, prov, ItemURL from ItemInfo order by id");
    QStringList ids;
    while (q.next()) {
        ids << q.text(0);
        // The third product is stored under a time stamp, so its title shows "3" rather than its
        // ItemID.
        EXPECT_EQ(q.text(1), "产品" + (ids.size() < 3 ? q.text(0) : "3") + " & 配件");
        EXPECT_EQ(q.value(2).toDouble(), 88.0);
        EXPECT_EQ(q.value(3).toInt(), 25);
        EXPECT_EQ(q.text(4), "b");
        EXPECT_TRUE(q.text(5).endsWith("\\" + q.text(0) + ".jpg")) << q.text(5).toStdString();
        EXPECT_EQ(q.text(6), q.text(0) + "_1.jpg;");
        EXPECT_EQ(q.text(7), q.text(1) + "\r\n" + q.text(11));   // nodes.txt
        EXPECT_EQ(q.text(8), "1627207:28341;1627207:28320;");
        EXPECT_EQ(q.text(9), "1627207:28341:黑色;");
        EXPECT_EQ(q.text(10), "北京");
        // The picture named in LocalPic must really exist. The stored backslashes are turned into
        // '/' for the file check.
        EXPECT_TRUE(QFile::exists(m_folder.file(QString(q.text(5)).replace('\\', '/')))) << q.text(5).toStdString();
    }
    ASSERT_EQ(ids.size(), 3) << log().toStdString();
    EXPECT_EQ(ids.mid(0, 2), (QStringList{"1", "2"}));
    EXPECT_EQ(ids[2].size(), 17);   // yyyyMMddhhmmsszzz
    EXPECT_EQ(hits("img.alicdn.com", "/fx/2.jpg"), 1);   // the gallery tab's, suffix taken off
    EXPECT_TRUE(logged("正在下载第 3 (3/2/2) 个宝贝 产品3 & 配件 ..."));
    EXPECT_TRUE(logged("下载完成.共下载 3 个，成功 3 个，失败 0 个。"));
    const QString picList = QString::fromUtf8(m_folder.read("Log/ItemPicList.txt"));
    // One picture line per product, joined with CRLF and with no empty line at the end.
    EXPECT_EQ(picList.split("\r\n").size(), 3) << picList.toStdString();
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

TEST_F(SearchWalkTest, UnreadableDistributionPagesSkipNoReadablePage)
{
    struct Case {
        const char *name;
        int total;
        QList<int> unreadable;
        QList<int> read;   // pages whose products are stored
    };
    // When page 1 is unreadable nothing at all is stored, including from later pages that are
    // readable.
    const Case cases[] = {
        {"one in the middle", 4, {2}, {1, 3, 4}},
        {"the second-to-last", 4, {3}, {1, 2, 4}},
        {"two in a row", 5, {2, 3}, {1, 4, 5}},
        {"the first", 3, {1}, {}},
    };
    // Each case builds its own folder and Market, so rows from one case cannot leak into the next.
    // Its expected ids are 10 times each page read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        Market market;
        for (int k = 1; k <= c.total; ++k)
            market.route(kFxHost, fxPageTarget(k), utf8(fxResultPage(k, c.total, 10 * k, 10 * k, !c.unreadable.contains(k))));
        serveFxProducts(market, 10, 10 * c.total);
        m_log.clear();
        run(options(DownloadDistribution, kFxSearch));
        QStringList want;
        for (int k : c.read)
            want << QString::number(10 * k);
        QStringList got;
        App::Query q = App::db().query("select ItemID from ItemInfo order by id");
        while (q.next())
            got << q.text(0);
        EXPECT_EQ(got, want) << log().toStdString();
        for (int k : c.unreadable) {
            EXPECT_TRUE(logged(kFxSearch.section('/', 0, 2) + fxPageTarget(k) + " 读取本页面失败..跳过此页。"));
            int asked = 0;
            for (const auto &r : market.requests())
                asked += r.target == fxPageTarget(k) ? 1 : 0;
            // An unreadable page is asked for twice: once, then one more try, before the walk logs
            // the skip and moves on.
            EXPECT_EQ(asked, 2);   // read once more before it is skipped
        }
        EXPECT_NE(m_ending, App::Job::Ending::AllDone);   // a skipped page is no success
    }
}

TEST_F(SearchWalkTest, DistributionWalkOnFourWorkersStoresWhatOneWorkerStores)
{
    serveLateFx(m_market, 6, QList<int>(6, 300));
    const FxRun one = runFx(m_market, 1);
    // Rows are cleared between the runs so the four-worker run's rows can be compared one by one
    // with the one-worker run's.
    App::db().exec("DELETE FROM ItemInfo");
    const FxRun four = runFx(m_market, 4);

    ASSERT_EQ(one.rows.size(), 6);
    EXPECT_EQ(stampless(four), stampless(one));
    QStringList ids = four.ids;
    // removeDuplicates returns how many it removed. 0 means the two products given time stamps got
    // different ids while read in parallel.
    EXPECT_EQ(ids.removeDuplicates(), 0) << "time stamps never meet";
    EXPECT_EQ(four.ending, App::Job::Ending::AllDone);
    EXPECT_TRUE(four.log.contains(QStringLiteral("下载完成.共下载 6 个，成功 6 个，失败 0 个。")));
    EXPECT_TRUE(four.log.contains(QStringLiteral("同时下载 4 个宝贝。")));
    // The products were read side by side (not a timing).
    EXPECT_EQ(one.inFlight, 1);
    EXPECT_GE(four.inFlight, 2);
}

TEST_F(SearchWalkTest, DistributionWalkStoppedKeepsWhatWasReadWholeUpToTheCut)
{
    // The fifth product is slow: when Stop comes the workers hold the second
    // to fourth read whole, the fifth in flight and the sixth read.
    serveLateFx(m_market, 6, {0, 100, 100, 100, 6000, 100});
    bool stopped = false;
    // onSaved runs only once, because of the flag. It sleeps on the job's thread so the other
    // workers can finish their reads before stop().
    const FxRun cut = runFx(m_market, 4, 0, [&stopped](TReadShop &job) {
        if (stopped)
            return;
        QThread::msleep(1000);
        stopped = true;
        job.stop();
    });
    // Rows are stored in product order, so product 6 is held back behind the unfinished 5. Only
    // products 1 to 4 are kept, and the journal records the run as stopped.
    EXPECT_EQ(cut.rows.size(), 4) << cut.log.join('\n').toStdString();
    EXPECT_EQ(cut.ids.mid(0, 2), (QStringList{"1", "2"}));
    EXPECT_EQ(App::RunJournal(App::db()).find(cut.runId)->state, "stopped");

    serveLateFx(m_market, 6, QList<int>(6, 0));
    // The journal keeps the run's workers, whatever the continuing side asks.
    const FxRun rest = runFx(m_market, 1, cut.runId);
    EXPECT_TRUE(rest.log.contains(QStringLiteral("同时下载 4 个宝贝。")));
    // The first four rows, with their time-stamp ids, are kept rather than read again. Only
    // products 5 and 6 are added, each exactly once.
    EXPECT_EQ(rest.rows.mid(0, 4), cut.rows);
    ASSERT_EQ(rest.ids.size(), 6) << "every product once";
    EXPECT_EQ(rest.ids.mid(4), (QStringList{"5", "6"}));
    EXPECT_EQ(rest.ending, App::Job::Ending::AllDone);
}
