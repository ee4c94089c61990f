/*
 * Drives the category property download job end to end against a fake web service and the shop
 * database, checking requests, stored property rows, item property ids and log lines. runJob
 * builds one job from entries, shop and service settings, lets a test adjust it, collects every
 * log line through the logLine signal, runs it on the calling thread and reads the counters once
 * it returns. Each test creates its own ProgramFolder and FakeMarket before anything else, so
 * routes, database and files exist before the job starts. column and rowCount read results back
 * from App::db() after the run.
 */
#include "PropFixture.h"
#include "download/taobao/QtPrint.h"
#include "export/ExportFixture.h"
#include "props/DownloadPropThr.h"
#include "props/PropSetReply.h"
#include "props/PropertyTables.h"
#include "app/ServiceUrls.h"
#include "support/FakeMarket.h"
#include "app/ItemStore.h"
#include "support/InstalledAccounts.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using Props::TDownloadPropThr_2013;
using Test::FakeMarket;

namespace {

// Category id shared by the tests; exact-query routes match its decimal form, as in cid=50000671.
constexpr qint64 kCid = 50000671;

// What one run leaves behind: every emitted log line in order, the fetched and failed category
// counters and whether the job reports being stopped.
struct JobRun {
    QStringList log;
    int fetched = 0;
    int failed = 0;
    bool stopped = false;
};

// Runs the job on this thread over a list of (checked, cid) entries.
JobRun runJob(const App::TShop &shop, const QList<Props::LoopEntry> &entries, const Props::ServiceSettings &settings,
           std::function<void(TDownloadPropThr_2013 &)> configure = {},
           std::function<void(TDownloadPropThr_2013 &, const QString &)> onLine = {})
{
    TDownloadPropThr_2013 job;
    job.setEntries(entries);
    job.setShopID(shop.ShopID);
    job.setSettings(settings);
    // Defaults are set before configure runs, so a test's configure callback can still override
    // any of them.
    job.setCategoryPause(0);
    // Typical use is setDownAll, setDownType or connecting to the job's own signals before it
    // starts.
    if (configure)
        configure(job);
    JobRun run;
    // Connected before runHere so lines from the very first step are caught; the lambda captures
    // run and job by reference, which holds because both outlive runHere. onLine gets the job too,
    // so a test can act on it from inside a log line.
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
        run.log << l;
        if (onLine)
            onLine(job, l);
    });
    job.runHere();
    // Counters are read only after runHere has returned, so they reflect the whole run.
    run.fetched = job.categoriesFetched();
    run.failed = job.categoriesFailed();
    run.stopped = job.wasStopped();
    return run;
}

// Reads one column of an item row and converts it to text; a column missing from the returned map
// gives an empty string.
QString column(qint64 id, const QString &name)
{
    App::ItemStore store(App::db());
    return store.row(id, {name}).value(name).toString();
}

int rowCount(const char *table, qint64 cid)
{
    // The table name cannot be a bound parameter, so it is spliced into the SQL text; the cid is
    // bound. Only fixed literals from these tests are passed.
    return App::db().scalar(QStringLiteral("select count(*) from %1 where cid=?").arg(QLatin1String(table)), {cid}).toInt();
}

} // namespace

TEST(DownloadPropThr, TenItemsOfOneCategoryCauseOneFetchAndGetTheirProperties)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    // One route for the bare path answers every query string, so the hit count below counts
    // requests for any category.
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"),
                 FakeMarket::html(FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet()))));
    const App::TShop shop = folder.addShop();
    QList<Props::LoopEntry> entries;
    QList<qint64> ids;
    for (int i = 0; i < 10; ++i) {
        // Each item names its brand and material as text; after the run its properties column must
        // hold the matching ids.
        ids << folder.addItem(shop, {{QStringLiteral("category"), QString::number(kCid)},
                                     {QStringLiteral("propertiesStr"), QStringLiteral("品牌=Levi's;材质=棉")}});
        entries.append({true, kCid});
    }
    // Inserted at index 1 and 2, these become the 2nd and 3rd entries, matching the 第 2 个 and 第 3
    // 个 log lines, which count entries from 1.
    entries.insert(1, {false, 123});   // unchecked: only logged
    entries.insert(2, {true, 0});      // no category: only logged

    const JobRun run = runJob(shop, entries, PropTest::serviceSettings());
    // Ten checked entries share kCid yet cause a single request: a category is fetched once per
    // run.
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp")), 1);
    const QString target = market.requests().constFirst().target;
    // The query carries the cid, ver and the identity parameters that come with
    // PropTest::serviceSettings().
    EXPECT_TRUE(target.contains(QStringLiteral("cid=50000671&ver=480&uid=shop42&sig=abc"))) << qPrintable(target);
    EXPECT_EQ(run.fetched, 1);
    EXPECT_EQ(run.failed, 0);
    EXPECT_TRUE(run.log.contains(QStringLiteral("第 2 个宝贝未被选中，跳过下载属性")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("第 3 个宝贝没有宝贝类目，跳过。")));
    EXPECT_EQ(run.log.constLast(), QStringLiteral("下载属性完成!"));
    EXPECT_TRUE(Props::PropertyStore(App::db()).isDownloaded(kCid));
    // Six value rows for kCid come from the fixture property set.
    EXPECT_EQ(rowCount("property2013_prop_value", kCid), 6);
    for (qint64 id : ids) {
        // Levi's and 棉 map to listed values; the third pair is not named in propertiesStr, so the
        // update adds it.
        EXPECT_EQ(column(id, QStringLiteral("properties")),
                  QStringLiteral("20000:3255471;20021:105255;122216608:3267776;"));
    }
}

TEST(DownloadPropThr, ErrorRepliesKeepTheStoredRowsAndFailOnlyTheirCategory)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{QStringLiteral("category"), QString::number(kCid)}});
    {
        // A complete earlier download of the first category.
        Props::PropertyStore store(App::db());
        // Parses the same fixture text the service would send, giving 4 name rows and 6 value
        // rows, as the counts below confirm.
        const Props::PropSet set = Props::parsePropSet(PropTest::propertySet(), kCid);
        store.replaceNames(kCid, set.names);
        store.replaceValues(kCid, set.values);
        store.markDownloaded(kCid);
    }
    // The service answers an error page for one category, its failure marker for
    // another, and terminal escape codes (screen clear, window title) for a third.
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp?cid=50000671&ver=480&uid=shop42&sig=abc"),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("<html>系统繁忙，请稍后再试</html>"))));
    // A bare <r>1</r> reply counts as a failure for category 7.
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp?cid=7&ver=480&uid=shop42&sig=abc"),
                 FakeMarket::html("<r>1</r>"));
    // Reply with ESC and BEL control sequences; the log must show the text with those characters
    // removed.
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp?cid=8&ver=480&uid=shop42&sig=abc"),
                 FakeMarket::html("\x1b[2J\x1b]0;pwned\x07<r>1</r>"));

    // setDownAll(true) makes the job fetch kCid again although it is marked downloaded; without it
    // the first category would be skipped instead of fetched.
    const JobRun run = runJob(shop, {{true, kCid}, {true, 7}, {true, 8}}, PropTest::serviceSettings(),
                           [](TDownloadPropThr_2013 &job) { job.setDownAll(true); });
    // All three categories fail, yet the earlier rows of kCid survive: a failed reply does not
    // clear stored names or values.
    EXPECT_EQ(run.failed, 3);
    EXPECT_EQ(rowCount("property2013_prop_name", kCid), 4);
    EXPECT_EQ(rowCount("property2013_prop_value", kCid), 6);
    EXPECT_FALSE(Props::PropertyStore(App::db()).isDownloaded(7));
    EXPECT_TRUE(run.log.contains(QStringLiteral("获取属性列表失败：<html>系统繁忙，请稍后再试</html>")));
    // The logged reply keeps its printable text ([2J]0;pwned) while ESC and BEL are dropped; the
    // loop below checks that no line holds either character.
    EXPECT_TRUE(run.log.contains(QStringLiteral("获取属性列表失败：[2J]0;pwned<r>1</r>"))) << qPrintable(run.log.join(u'\n'));
    for (const QString &l : run.log)
        EXPECT_FALSE(l.contains(QChar(0x1b)) || l.contains(QChar(0x07))) << qPrintable(l);
    // Nothing was downloaded: the run says so, and what to do.
    EXPECT_EQ(run.log.constLast(), QStringLiteral("下载属性失败：3 个类目全部没有下载成功。请检查网络和 qzurl.ini 中的属性文件"
                                                  "服务地址后重试，或改用“2.登录下载”。"));
    EXPECT_TRUE(run.log.filter(QStringLiteral("下载属性完成")).isEmpty());
}

TEST(DownloadPropThr, DownloadedCategoriesAreSkippedUnlessForcedAndSavedCopiesAreUsed)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"),
                 FakeMarket::html(FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet()))));
    // An empty saveprop.txt exists in the program folder before the first run, and that run leaves
    // the reply as Log/prop2013_50000671.htm, named by category id.
    QFile(folder.path(QStringLiteral("saveprop.txt"))).open(QIODevice::WriteOnly);
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{QStringLiteral("category"), QString::number(kCid)}});
    const QString path = QStringLiteral("/prop/getpropfile.asp");

    runJob(shop, {{true, kCid}}, PropTest::serviceSettings());
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), path), 1);
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("Log/prop2013_50000671.htm"))));

    // kCid is now marked downloaded, so this run sends no request and the hit count stays at 1.
    runJob(shop, {{true, kCid}}, PropTest::serviceSettings());   // downloaded: skipped
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), path), 1);

    // Forced: the network again, not the saved copy.
    Props::PropertyStore(App::db()).replaceValues(kCid, {});
    const JobRun forced = runJob(shop, {{true, kCid}}, PropTest::serviceSettings(),
                              [](TDownloadPropThr_2013 &job) { job.setDownAll(true); });
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), path), 2);
    EXPECT_EQ(rowCount("property2013_prop_value", kCid), 6);
    EXPECT_EQ(forced.fetched, 1);
}

TEST(DownloadPropThr, WithoutServiceAddressTheRunSaysSoOnceAndItemsStillUpdate)
{
    ExportTest::ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    const qint64 id = folder.addItem(shop, {{QStringLiteral("category"), QString::number(kCid)},
                                            {QStringLiteral("propertiesStr"), QStringLiteral("品牌=Nike")}});
    {
        // The rows are stored but the category is never marked downloaded, so only the failing
        // service stands between the item and these rows.
        Props::PropertyStore store(App::db());
        const Props::PropSet set = Props::parsePropSet(PropTest::propertySet(), kCid);
        store.replaceNames(kCid, set.names);
        store.replaceValues(kCid, set.values);
    }
    // Loading from a file that does not exist leaves the service address empty, and
    // ServiceSettings::load() picks that up.
    App::loadServiceUrls(folder.path(QStringLiteral("none.ini")));
    const JobRun run = runJob(shop, {{true, kCid}, {true, 8}}, Props::ServiceSettings::load());
    const QString notSet = QStringLiteral("没有设置属性文件服务地址，不能直接下载属性。请在 qzurl.ini 的 [SERVERURL] 中设置 "
                                          "SOFT_URL_PROPACTIVEX，或改用“2.登录下载”。");
    // Once, before the first item; each category's failure is one short line.
    EXPECT_EQ(run.log.count(notSet), 1);
    // The notice comes before the first item's progress line.
    EXPECT_LT(run.log.indexOf(notSet), run.log.indexOf(QStringLiteral("正在下载第 1 个宝贝的属性...")));
    EXPECT_EQ(run.log.filter(QStringLiteral("SOFT_URL_PROPACTIVEX")).size(), 1);
    // Each of the two categories logs its own short failure line, without repeating the long
    // notice.
    EXPECT_EQ(run.log.count(QStringLiteral("获取属性列表失败：没有设置属性文件服务地址。")), 2);
    EXPECT_TRUE(run.log.constLast().startsWith(QStringLiteral("下载属性失败：2 个类目全部没有下载成功。")));
    // Items are still updated from the stored rows although every fetch failed: Nike maps to
    // 3227291.
    EXPECT_EQ(column(id, QStringLiteral("properties")), QStringLiteral("20000:3227291;20021:105255;122216608:3267776;"));
}

TEST(DownloadPropThr, ASilentServiceHoldsEachCategoryNoLongerThanTheReadTimeout)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    FakeMarket::Response silent;
    // A hanging route accepts the request but never answers, so only the read timeout ends it.
    silent.hang = true;
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"), silent);
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop2/getpropfile2.asp"), silent);
    const App::TShop shop = folder.addShop();
    // The true argument adds the backup address (the /prop2 route), so the job has a second place
    // to try.
    Props::ServiceSettings settings = PropTest::serviceSettings(true);
    settings.readTimeoutMs = 1000;   // [DownloadProp] ReadTimeoutSec=1

    QElapsedTimer clock;
    // Timed around runJob only, so setup above is not counted.
    clock.start();
    const JobRun run = runJob(shop, {{true, kCid}, {true, 7}}, settings);
    // Retries and the backup address share the category's second: not 4 s each.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(run.failed, 2);
    // The wait is announced in whole seconds, derived from readTimeoutMs: 1000 ms shows as 1 秒.
    EXPECT_TRUE(run.log.contains(QStringLiteral("正在获取类目 50000671 的属性，最多等待 1 秒...")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("正在获取类目 7 的属性，最多等待 1 秒...")));
    EXPECT_TRUE(run.log.constLast().startsWith(QStringLiteral("下载属性失败：2 个类目全部没有下载成功。")));
}

TEST(DownloadPropThr, APartlyFailedRunSaysHowManyCategoriesFailed)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    // Only exact queries are routed here: kCid gets the property set, 7 the failure marker.
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp?cid=50000671&ver=480&uid=shop42&sig=abc"),
                 FakeMarket::html(FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet()))));
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp?cid=7&ver=480&uid=shop42&sig=abc"),
                 FakeMarket::html("<r>1</r>"));
    const App::TShop shop = folder.addShop();
    const JobRun run = runJob(shop, {{true, kCid}, {true, 7}}, PropTest::serviceSettings());
    EXPECT_EQ(run.fetched, 1);
    EXPECT_EQ(run.failed, 1);
    // With one of two categories failed, the last line reports the count instead of the plain
    // completion message.
    EXPECT_EQ(run.log.constLast(), QStringLiteral("下载属性完成，但有 1 个类目下载失败。"));
    EXPECT_FALSE(run.log.contains(QStringLiteral("下载属性完成！")));
}

TEST(DownloadPropThr, ServiceErrorsMoveToTheBackupAddress)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    FakeMarket::Response down;
    // Both addresses answer 503 at first; the backup answers with the property set on its second
    // request.
    down.status = 503;
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"), down);
    market.routeSequence(QStringLiteral("localhost"), QStringLiteral("/prop2/getpropfile2.asp"),
                         {down, FakeMarket::html(FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet())))});
    const App::TShop shop = folder.addShop();
    const JobRun run = runJob(shop, {{true, kCid}}, PropTest::serviceSettings(true));
    // The main address is asked twice before the job moves on; the backup fails once and succeeds
    // on its second request, so each path has two hits.
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp")), 2);
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), QStringLiteral("/prop2/getpropfile2.asp")), 2);
    EXPECT_TRUE(run.log.contains(QStringLiteral("开始使用备用链接下载...")));
    EXPECT_EQ(run.fetched, 1);
}

TEST(DownloadPropThr, StopWhileStoringLeavesTheCategoryMarkedWithTheForceHint)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"),
                 FakeMarket::html(FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet()))));
    const App::TShop shop = folder.addShop();
    // "停止" after the first stored property name.
    const JobRun run = runJob(shop, {{true, kCid}, {true, 9}}, PropTest::serviceSettings(), [](TDownloadPropThr_2013 &job) {
        // Progress reports stored rows; when done reaches 1 the job is asked to stop. The job is
        // the context object, so the connection goes away with it.
        QObject::connect(&job, &App::Job::progress, &job, [&job](qint64 done, qint64) {
            if (done == 1)
                job.stop();
        });
    });
    EXPECT_TRUE(run.stopped);
    // The category is marked downloaded although only one name row was stored, which is why the
    // log asks the user to tick 强制下载 next time.
    EXPECT_TRUE(Props::PropertyStore(App::db()).isDownloaded(kCid));
    EXPECT_EQ(rowCount("property2013_prop_name", kCid), 1);
    EXPECT_TRUE(run.log.contains(QStringLiteral("线程被终止.本类目属性未下载完,下次下载时请勾上“强制下载”..")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("线程被终止...")));
    // Category 9 is never requested: the stop ends the run before its turn.
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp")), 1);
}

TEST(DownloadPropThr, ToolRouteLogsInOnceAndARefusedToolFallsBackPerCategory)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    // Login, the user page and the tools page must all answer before property requests can be
    // made; the tools page holds the token tok42.
    market.route(QStringLiteral("login.taobao.com"), QStringLiteral("/member/loginByIm.do"), FakeMarket::html("ok"));
    market.route(QStringLiteral("i.taobao.com"), QStringLiteral("/my_taobao.htm"),
                 FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
    market.route(QStringLiteral("open.taobao.com"), QStringLiteral("/apitools/apiPropTools.htm"),
                 FakeMarket::html("<input name='_tb_token_' type='hidden' value='tok42'>"));
    // The token read from the tools page goes into every property request; %1 is the category id.
    const QString ajax = QStringLiteral("/apitools/ajax_props.do?_tb_token_=tok42&cid=%1&act=props&restBool=false");
    market.route(QStringLiteral("open.taobao.com"), ajax.arg(kCid),
                 FakeMarket::html(PropTest::propertySet(), 200));
    // Category 7 gets an error_response refusal, so the job falls back to the property file
    // service for it alone, which answers 500.
    market.route(QStringLiteral("open.taobao.com"), ajax.arg(7),
                 FakeMarket::html("{\"error_response\":{\"msg\":\"only allowed to call from its ip white list\"}}"));
    // The service fallback for category 7 fails at the network: that category fails, the run goes on.
    FakeMarket::Response down;
    down.status = 500;
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"), down);

    const App::TShop shop = folder.addShop();
    const JobRun run = runJob(shop, {{true, 7}, {true, kCid}}, PropTest::serviceSettings(), [](TDownloadPropThr_2013 &job) {
        job.setDownType(TDownloadPropThr_2013::OpenPlatformTool);
        job.setLoginURL(QStringLiteral("https://login.taobao.com/member/loginByIm.do?ticket=SECRET"));
    });
    // One tools page visit serves both categories: login and token happen once per run.
    EXPECT_EQ(market.hits(QStringLiteral("open.taobao.com"), QStringLiteral("/apitools/apiPropTools.htm")), 1);
    // Hits are counted by path whatever the query, across both categories.
    EXPECT_EQ(market.hits(QStringLiteral("open.taobao.com"), QStringLiteral("/apitools/ajax_props.do")), 4);
    // Only the refused category goes to the service fallback; kCid is served by the tool.
    EXPECT_EQ(market.hits(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp")), 1);
    EXPECT_EQ(run.log.count(QStringLiteral("登录成功.程序准备下载属性...")), 1);
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(run.fetched, 1);
    EXPECT_EQ(rowCount("property2013_prop_value", kCid), 6);
    // The network failure of the fallback produces exactly one page-read failure line.
    EXPECT_TRUE(run.log.filter(QStringLiteral("读取页面失败：")).size() == 1);
    // The ticket in the login URL must not appear in any log line; redactedAddress below shows how
    // the query is hidden.
    for (const QString &l : run.log)
        EXPECT_FALSE(l.contains(QStringLiteral("SECRET"))) << qPrintable(l);
}

TEST(PropService, LoginAddressesAreRedacted)
{
    // Everything after ? is replaced by <redacted>; an empty address stays empty.
    EXPECT_EQ(Props::redactedAddress(QStringLiteral("https://login.taobao.com/member/loginByIm.do?ticket=abc&x=1")),
              QStringLiteral("https://login.taobao.com/member/loginByIm.do?<redacted>"));
    EXPECT_EQ(Props::redactedAddress(QString()), QString());
}

TEST(PropService, SettingsComeFromQzurlAndQzConfigWithNoBuiltInAddress)
{
    ExportTest::ProgramFolder folder;
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile f(folder.path(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // With nothing loaded, both addresses are empty and the read timeout defaults to 60000 ms.
    App::loadServiceUrls(folder.path(QStringLiteral("none.ini")));
    Props::ServiceSettings s = Props::ServiceSettings::load();
    EXPECT_TRUE(s.url.isEmpty());
    EXPECT_TRUE(s.backupUrl.isEmpty());
    EXPECT_EQ(s.readTimeoutMs, 60000);

    write("qzurl.ini", "[SERVERURL]\r\nSOFT_HOST=prop.example\r\nSOFT_URL_PROPACTIVEX_BACKUP=https://b.example/g2.asp\r\n"
                       "SOFT_PROP_IDENT=u=1&k=2\r\n");
    // ReadTimeoutSec is in seconds: 5 becomes 5000 ms.
    write("qzConfig.ini", "[DownloadProp]\r\nReadTimeoutSec=5\r\n");
    App::loadServiceUrls();
    s = Props::ServiceSettings::load();
    EXPECT_EQ(s.url, QStringLiteral("https://prop.example/getpropfile.asp"));
    EXPECT_EQ(s.backupUrl, QStringLiteral("https://b.example/g2.asp"));
    EXPECT_EQ(s.readTimeoutMs, 5000);
    // The query is cid, then ver=480, then the ident text as written: cid=16&ver=480&u=1&k=2.
    EXPECT_EQ(s.requestUrl(s.url, 16), QStringLiteral("https://prop.example/getpropfile.asp?cid=16&ver=480&u=1&k=2"));
    // The referer is the scheme and host of the address followed by /getprop/.
    EXPECT_EQ(Props::ServiceSettings::refererFor(s.url), QStringLiteral("https://prop.example/getprop/"));
    // Clears the addresses loaded from this folder so later tests in the same process start with
    // none.
    App::loadServiceUrls(folder.path(QStringLiteral("none.ini")));
}

TEST(DownloadPropThr, WithoutALoginServiceNothingIsAskedAndTheRunFailsSayingWhy)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route(QStringLiteral("localhost"), QStringLiteral("/prop/getpropfile.asp"),
                 FakeMarket::html(FakeMarket::gbk(QString::fromUtf8(PropTest::propertySet()))));
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{QStringLiteral("category"), QString::number(kCid)}});
    // The process-wide accounts are saved and none installed; they are restored right after
    // runHere, before any EXPECT, so later tests get them back whatever the outcome.
    const std::shared_ptr<const Web::Accounts> installed = Web::Accounts::process();
    Web::Accounts::install(nullptr);

    TDownloadPropThr_2013 job;
    job.setEntries({{true, kCid}});
    job.setShopID(shop.ShopID);
    job.setSettings(PropTest::serviceSettings());
    job.setCategoryPause(0);
    QStringList log;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { log << l; });
    job.runHere();
    Web::Accounts::install(installed);

    // With no login service the job fails before sending any request and leaves the category
    // unmarked.
    EXPECT_TRUE(job.failedOutright());
    EXPECT_EQ(log.constLast(), QStringLiteral("下载属性失败：程序没有可用的登录服务。"));
    EXPECT_TRUE(market.requests().isEmpty());
    EXPECT_FALSE(Props::PropertyStore(App::db()).isDownloaded(kCid));
}
