// The publish-page property download against the fake market: the Taobao
// publish form with its child-property pages and the Alibaba product form
// with its level service, stored as rows and turned into item properties.
#include "export/ExportFixture.h"
#include "props/DownloadProp2.h"
#include "support/FakeMarket.h"
#include "support/InstalledAccounts.h"
#include "app/ItemStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using Props::TDownloadProp_2;
using Test::FakeMarket;

namespace {

// Runs the publish-page property download for one category against a fake market, for each of its
// two targets. The Taobao target posts the publish form with the sell page's token and reads
// properties from the form's markup. It fetches child-property pages for values that have
// children, logging in again when a page asks for it. The Alibaba target reads a JSON field list
// embedded in the product form and asks a level service for child fields. Both store name, value
// and category rows per target and turn each item's property text into stored ids. A second run
// skips a downloaded category, and a forced one rewrites it without adding rows.
constexpr qint64 kCid = 50000671;
// The ticket T31 is searched for in every saved file.
const QString kLogin = QStringLiteral("https://login.taobao.com/member/loginByIm.do?ticket=T31");

struct JobRun {
    QStringList log;
    bool loggedIn = false;
    int fetched = 0, failed = 0;
    App::Job::Ending ending;
};

// Gives one checked entry for the test category and both a login address and an account, and turns
// off the pauses so the run finishes quickly.
JobRun runJob(const App::TShop &shop, int target, bool downAll = false)
{
    TDownloadProp_2 job;
    job.setTarget(target);
    job.setEntries({{true, kCid}});
    job.setShopID(shop.ShopID);
    job.setDownAll(downAll);
    job.setLoginURL(kLogin);
    job.setAccount(QStringLiteral("seller1"), QStringLiteral("pw-9z"));
    job.setCategoryPause(0);
    job.setShortPauses(false);
    JobRun run;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { run.log << l; });
    job.runHere();
    run.loggedIn = job.loggedIn();
    run.fetched = job.categoriesFetched();
    run.failed = job.categoriesFailed();
    run.ending = job.ending();
    return run;
}

// "pid|name|pcid|topcid" per row of a target, in stored order.
QStringList names(int shopType)
{
    QStringList out;
    // Ordering by rowid keeps the rows in the order they were stored.
    App::Query q(App::db(), QStringLiteral("select pid, pname, pcid, topcid from property_name_web where shopType=? "
                                           "order by rowid"), {shopType});
    while (q.next())
        out << QStringLiteral("%1|%2|%3|%4").arg(q.text("pid"), q.text("pname"), q.text("pcid"), q.text("topcid"));
    return out;
}

// "pid|vid|name|pcid" per row of a target.
QStringList values(int shopType)
{
    QStringList out;
    App::Query q(App::db(), QStringLiteral("select pid, vid, vname, pcid from property_value_web where shopType=? "
                                           "order by rowid"), {shopType});
    while (q.next())
        out << QStringLiteral("%1|%2|%3|%4").arg(q.text("pid"), q.text("vid"), q.text("vname"), q.text("pcid"));
    return out;
}

QString column(qint64 id, const QString &name)
{
    return App::ItemStore(App::db()).row(id, {name}).value(name).toString();
}

// Both login paths answer, and the personal page carries the link that the login check looks for.
void serveLogin(FakeMarket &market)
{
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("login.taobao.com", "/member/login.jhtml", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"));
}

// Counts only password-form posts, not visits to the login page.
int logins(const FakeMarket &market)
{
    int n = 0;
    for (const FakeMarket::Request &r : market.requests())
        n += r.method == QLatin1String("POST") && r.path == QLatin1String("/member/login.jhtml");
    return n;
}

} // namespace

TEST(DownloadProp2, TaobaoFormAndChildPagesBecomeRowsAndItemProperties)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    serveLogin(market);
    // The sell page gives the token tok1 that the publish form must send back.
    market.route("upload.taobao.com", "/auction/sell.jhtml",
                 FakeMarket::html("<input name='_tb_token_' type='hidden' value='tok1'>"));
    // The brand select has one plain option and one J_father option, which has children; the
    // material checkboxes use labels, one written with a numeric entity. The later label-title
    // entry has no inputs.
    market.route("upload.taobao.com", "/auction/publish/publish.htm", FakeMarket::html(FakeMarket::gbk(QStringLiteral(
        "<input name='_tb_token_' type='hidden' value='tok1'>"
        "<div id=\"J_module-property\" class=\"module-form module-property \"><ul>"
        "<li class=\"J_spu-property\" id=\"spu_20000\"><span class=\"label-title\">品牌：</span>"
        "<select name=\"cp_20000\"><option value=\"\" >请选择</option>"
        "<option value=\"20000:3227291\" >Nike</option>"
        "<option class=\"J_father\" value=\"20000:30111\" >Apple/苹果</option></select></li>"
        "<li><span class=\"label-title\">材质：</span>"
        "<input type=\"checkbox\" name=\"cp_20021\" value=\"20021:105255\"><label>棉</label>"
        "<input type=\"checkbox\" name=\"cp_20021\" value=\"20021:28\"><label>&#32650;毛</label></li>"
        "</ul><label>宝贝标题：</label><li><span class=\"label-title\">不是属性：</span></li></div>"))));
    // The child page first asks for a login, then answers.
    market.routeSequence("upload.taobao.com", "/auction/publish/sub_properties.htm",
                         {FakeMarket::html("<script>writeLoginInfo();</script>"),
                          FakeMarket::html("[[cp=[\"20001\", \"型号\"], {a:[\"30001\", \"A款\"], b:[\"30002\", \"B款\"]}]]")});
    const App::TShop shop = folder.addShop(201);
    // 颜色 has no listed value, 货号 is typed in, and 商家编码 fills its own column.
    const qint64 id = folder.addItem(shop, {{"category", QString::number(kCid)},
                                            {"propertiesStr", QStringLiteral("品牌=Nike;材质=羊毛;颜色=红;货号=AB12;商家编码=M1")}});

    const JobRun run = runJob(shop, TDownloadProp_2::Taobao);
    ASSERT_TRUE(run.loggedIn) << run.log.join(u'\n').toStdString();
    EXPECT_EQ(run.fetched, 1) << run.log.join(u'\n').toStdString();
    EXPECT_EQ(run.ending, App::Job::Ending::AllDone);
    EXPECT_EQ(run.log.mid(0, 3), (QStringList{QStringLiteral("程序启动下载淘宝宝贝属性..."), QStringLiteral("......"),
                                              QStringLiteral("程序启动成功,正在下载淘宝宝贝属性...")}));
    // Only the J_father value gets a child page.
    EXPECT_TRUE(run.log.contains(QStringLiteral("正在下载 Apple/苹果 的二级属性...")));

    // The form went out with the sell page's token and the category.
    QByteArray form;
    // Keeps the body of the last publish request.
    for (const FakeMarket::Request &r : market.requests())
        if (r.path == QLatin1String("/auction/publish/publish.htm"))
            form = r.body;
    EXPECT_TRUE(form.contains("_tb_token_=tok1")) << form.constData();
    EXPECT_TRUE(form.contains("_fma.pu._0.ca=50000671")) << form.constData();
    // "writeLoginInfo": exactly one new login and one repeat.
    EXPECT_EQ(logins(market), 1);
    EXPECT_EQ(market.hits("upload.taobao.com", "/auction/publish/sub_properties.htm"), 2);

    // The child property 型号 is stored with its parent value 30111 as pcid.
    const QStringList expectedNames{QStringLiteral("20000|品牌|0|0"), QStringLiteral("20021|材质|0|0"),
                                    QStringLiteral("20001|型号|30111|0")};
    // Top values carry their own vid as pcid; the child values are stored under pid 20000 with the
    // parent's vid, and the entity label is stored decoded as 羊毛.
    const QStringList expectedValues{QStringLiteral("20000|3227291|Nike|3227291"), QStringLiteral("20000|30111|Apple/苹果|30111"),
                                     QStringLiteral("20021|105255|棉|105255"), QStringLiteral("20021|28|羊毛|28"),
                                     QStringLiteral("20000|30001|A款|30111"), QStringLiteral("20000|30002|B款|30111")};
    EXPECT_EQ(names(0), expectedNames);
    EXPECT_EQ(values(0), expectedValues);
    // Exactly one category row marks the category as downloaded for this target.
    EXPECT_EQ(App::db().scalar(QStringLiteral("select count(*) from property_category_web where cid=? and shopType=0"),
                               {kCid}).toInt(), 1);
    // Listed values as ids; 货号 by its fixed id, typed in; 颜色 has no id.
    EXPECT_EQ(column(id, "properties"), QStringLiteral("20000:3227291;20021:28;1632501:2147483647;"));
    // The typed-in value goes to its own columns beside the fixed id.
    EXPECT_EQ(column(id, "User_Input_ID"), QStringLiteral("1632501"));
    EXPECT_EQ(column(id, "User_Input_Value"), QStringLiteral("AB12"));
    EXPECT_EQ(column(id, "shangjiabianma"), QStringLiteral("M1"));

    // The saved page holds no token; no file holds the password.
    QFile saved(folder.path(QStringLiteral("Log/50000671.htm")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray page = saved.readAll();
    EXPECT_TRUE(page.contains("J_module-property"));
    EXPECT_FALSE(page.contains("tok1"));
    // No saved file holds the password or the ticket.
    for (const QString &name : QDir(folder.path(QStringLiteral("Log"))).entryList(QDir::Files)) {
        QFile f(folder.path(QStringLiteral("Log/") + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains("pw-9z") || text.contains("T31")) << qPrintable(name);
    }

    // Downloaded: skipped; forced: updated in place, no second row.
    market.clearRequests();
    // An unforced run skips the downloaded category and does not post the form.
    EXPECT_EQ(runJob(shop, TDownloadProp_2::Taobao).fetched, 0);
    EXPECT_EQ(market.hits("upload.taobao.com", "/auction/publish/publish.htm"), 0);
    // A forced run downloads again but leaves the same rows, with no duplicates.
    EXPECT_EQ(runJob(shop, TDownloadProp_2::Taobao, true).fetched, 1);
    EXPECT_EQ(names(0), expectedNames);
    EXPECT_EQ(values(0), expectedValues);
}

TEST(DownloadProp2, AlibabaFormAndItsLevelsBecomeRowsOnce)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    serveLogin(market);
    // The CSRF token is read from a script object on the choose-category page.
    market.route("offer.1688.com", "/offer/post/choose_category.htm",
                 FakeMarket::html("<script>var c={\"_csrf_token\":\"csrf9\"};</script>"));
    // The field list repeats the brand field, and 型号 names one child field, 300.
    const QString fields = QStringLiteral(
        "{\"topCategoryId\":\"10166\",\"attrs\":["
        "{\"attrType\":1,\"fid\":100,\"name\":\"品牌\",\"childrenFids\":[],\"values\":[{\"value\":\"耐克\",\"vid\":11}],"
        "\"standardUnit\":\"\"},"
        "{\"attrType\":1,\"fid\":200,\"name\":\"型号\",\"childrenFids\":[300],\"values\":[{\"value\":\"A\",\"vid\":21}],"
        "\"standardUnit\":\"\"},"
        "{\"attrType\":1,\"fid\":100,\"name\":\"品牌\",\"childrenFids\":[],\"values\":[{\"value\":\"耐克\",\"vid\":11}],"
        "\"standardUnit\":\"\"}]}");
    // The JSON sits in a data-json attribute with its quotes written as &quot;, in a GBK page.
    market.route("offer.1688.com", "/offer/post/fill_product_info.htm",
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("<div id=\"properties\" data-json='")
                                                  + QString(fields).replace(QStringLiteral("\""), QStringLiteral("&quot;"))
                                                  + QStringLiteral("'></div>"))));
    // The level service answers as JSONP; the job must strip the wrapper to read the field.
    market.route("spu.1688.com", "/spu/ajax/get_level_info_by_path.htm",
                 FakeMarket::html("jsonp_levelinfo({\"fid\":300,\"name\":\"子型号\",\"childrenFids\":[],"
                                  "\"values\":[{\"value\":\"A1\",\"vid\":31}],\"standardUnit\":\"\"})"));
    const App::TShop shop = folder.addShop(201);
    const qint64 id = folder.addItem(shop, {{"category", QString::number(kCid)}, {"propertiesStr", QStringLiteral("品牌=耐克")}});

    const JobRun run = runJob(shop, TDownloadProp_2::Alibaba);
    ASSERT_TRUE(run.loggedIn);
    EXPECT_EQ(run.fetched, 1) << run.log.join(u'\n').toStdString();
    QByteArray form;
    QString level;
    for (const FakeMarket::Request &r : market.requests()) {
        if (r.path == QLatin1String("/offer/post/fill_product_info.htm"))
            form = r.body;
        if (r.path == QLatin1String("/spu/ajax/get_level_info_by_path.htm"))
            level = r.target;
    }
    EXPECT_TRUE(form.contains("_csrf_token=csrf9")) << form.constData();
    // The level request names the category and the parent path 200:21, URL-encoded.
    EXPECT_TRUE(level.endsWith(QStringLiteral("&catId=50000671&pathValues=200%3A21"))) << qPrintable(level);
    // One level request only: the repeated brand field has no children.
    EXPECT_EQ(market.hits("spu.1688.com", "/spu/ajax/get_level_info_by_path.htm"), 1);
    EXPECT_TRUE(run.log.contains(QStringLiteral("正在下载 型号:21 的下级属性...")));
    // Every field takes the form's topCategoryId as topcid, and the repeated brand is stored once.
    EXPECT_EQ(names(1), (QStringList{QStringLiteral("100|品牌|0|10166"), QStringLiteral("200|型号|0|10166"),
                                     QStringLiteral("300|子型号|0|10166")}));
    EXPECT_EQ(values(1), (QStringList{QStringLiteral("100|11|耐克|11"), QStringLiteral("200|21|A|21"),
                                      QStringLiteral("300|31|A1|31")}));
    // Alibaba rows are stored under shopType 1, and the Taobao target's shopType 0 stays empty.
    EXPECT_TRUE(names(0).isEmpty());   // the Taobao target's rows are apart
    // Alibaba properties are stored as field id and value text, each wrapped in doubled quotes.
    EXPECT_EQ(column(id, "properties"), QStringLiteral("\"\"100\"\":\"\"耐克\"\""));
}

// The personal page only asks for a login, so nothing is fetched and the run ends WithFailures.
TEST(DownloadProp2, AFailedLoginFetchesNothing)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("请登录"));
    const App::TShop shop = folder.addShop(201);
    folder.addItem(shop, {{"category", QString::number(kCid)}});
    const JobRun run = runJob(shop, TDownloadProp_2::Alibaba);
    EXPECT_FALSE(run.loggedIn);
    // Only the start of the last line is compared.
    EXPECT_TRUE(run.log.constLast().startsWith(QStringLiteral("程序启动失败，程序退出! 请重新偿试操作。")));
    EXPECT_EQ(market.hits("offer.1688.com", "/offer/post/fill_product_info.htm"), 0);
    EXPECT_EQ(run.ending, App::Job::Ending::WithFailures);
}
