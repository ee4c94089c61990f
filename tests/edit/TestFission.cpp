// Item fission: the search page's titles, the lists and the brand rule, the
// breadth-first walk with its limit, and the job against a fake search page
// on a real database.
#include "support/FakeMarket.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "edit/Fission.h"

#include <gtest/gtest.h>

using namespace Edit;

namespace {

// One result as the search page writes it: the search word inside escaped
// highlight tags in the title, the plain raw title beside it.
QString result(const QString &nid, const QString &title, const QString &raw = {})
{
    // Wraps each occurrence of the search word in the escaped highlight span, as the page's JSON
    // carries it. raw stays empty unless given, which the parser reports as an empty rawTitle.
    QString t = title;
    t.replace(QStringLiteral("连衣裙"), QStringLiteral("\\u003cspan class=H\\u003e连衣裙\\u003c/span\\u003e"));
    return QStringLiteral("{\"nid\":\"%1\",\"category\":\"50010850\",\"title\":\"%2\",\"raw_title\":\"%3\","
                          "\"pic_url\":\"//img.example.com/%1.jpg\",\"user_id\":\"77\"}")
        .arg(nid, t, raw);
}

QString page(const QStringList &results)
{
    // Embeds the results under mods.itemlist.data.auctions inside the g_page_config script object.
    // This is the shape parseSearchHits is fed in every test here.
    return QStringLiteral("<script>g_page_config = {\"mods\":{\"itemlist\":{\"data\":{\"auctions\":[")
           + results.join(u',') + QStringLiteral("]}}}};</script>");
}

} // namespace

TEST(Fission, SearchPageTitlesLoseTheirEscapedTags)
{
    const QList<SearchHit> hits = parseSearchHits(page({result("1", "新款连衣裙 夏", "新款连衣裙夏季"),
                                                        result("2", "连衣裙长款")}));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].title, QStringLiteral("新款连衣裙 夏"));
    EXPECT_EQ(hits[0].rawTitle, QStringLiteral("新款连衣裙夏季"));
    EXPECT_EQ(hits[1].title, QStringLiteral("连衣裙长款"));
    EXPECT_TRUE(hits[1].rawTitle.isEmpty());
    // A page without that object yields no hits rather than an error.
    EXPECT_TRUE(parseSearchHits(QStringLiteral("<html>没有结果</html>")).isEmpty());
}

TEST(Fission, ListsAndBrandRule)
{
    const QStringList brands{QStringLiteral("Nike"), QStringLiteral("阿迪")};
    // Each case feeds one candidate through filterFissionTitle with the shop's brand list. out is
    // the title kept, or nullopt when it is dropped, and logStart, when set, must begin the first
    // log line. In the options the third field is the replacement text, the fourth the black list
    // and the fifth the white list, as the cases use them.
    const struct {
        const char *name;
        FissionOptions o;
        const char *candidate;
        std::optional<QString> out;
        const char *logStart;
    } cases[] = {
        {"no lists", {}, "Nike 跑鞋", QStringLiteral("Nike 跑鞋"), nullptr},
        {"white hit", {100, BrandRule::Keep, {}, {}, {"跑鞋", "球鞋"}}, "nike跑鞋", QStringLiteral("nike跑鞋"), nullptr},
        {"white miss", {100, BrandRule::Keep, {}, {}, {"跑鞋", "球鞋"}}, "T恤", std::nullopt,
         "新标题没有包含任何白名单关键字 球鞋 ,弃用。(T恤)"},
        {"black", {100, BrandRule::Keep, {}, {"二手"}, {}}, "二手跑鞋", std::nullopt, "新标题包含黑名单关键字 二手 ,弃用。(二手跑鞋)"},
        {"brand removed", {100, BrandRule::Remove, {}, {}, {}}, "NIKE跑鞋 阿迪", QStringLiteral("跑鞋 "),
         "新标题包含品牌名称 Nike 已做处理。(NIKE跑鞋 阿迪)"},
        {"brand rejects", {100, BrandRule::Reject, {}, {}, {}}, "阿迪跑鞋", std::nullopt, "新标题包含品牌名称 阿迪 已做处理。"},
        {"brand replaced", {100, BrandRule::Replace, QStringLiteral("自有"), {}, {}}, "nike跑鞋", QStringLiteral("自有跑鞋"),
         nullptr},
    };
    // Brand matching ignores letter case: both NIKE and nike match Nike. Remove strips every
    // listed brand, so NIKE跑鞋 阿迪 leaves 跑鞋 with its trailing space. Reject drops the title, and
    // Replace puts the replacement text where the brand stood.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        EXPECT_EQ(filterFissionTitle(QString::fromUtf8(c.candidate), c.o, brands, &log), c.out);
        if (c.logStart)
            EXPECT_TRUE(!log.isEmpty() && log.first().startsWith(QString::fromUtf8(c.logStart))) << log.join(u'|').toStdString();
    }
}

TEST(Fission, TheWalkStopsAtTheLimitAndSearchesBreadthFirst)
{
    QStringList searched, saved;
    FissionWalk walk;
    // The fake answers two terms and returns nothing for any other. Once the titles waiting to be
    // searched run out, the walk ends.
    walk.search = [&](const QString &term) -> QList<SearchHit> {
        searched << term;
        if (term == QStringLiteral("源"))
            return {{QStringLiteral("源"), {}}, {QStringLiteral("甲"), QStringLiteral("甲原")}, {QStringLiteral("甲"), {}},
                    {QStringLiteral("乙"), {}}};
        if (term == QStringLiteral("甲原"))
            return {{QStringLiteral("乙"), {}}, {QStringLiteral("丙"), {}}, {QStringLiteral("丁"), {}}, {QStringLiteral("戊"), {}}};
        return {};
    };
    // Every candidate passes unchanged, every save succeeds and nothing stops the walk, so only
    // the limit and the hits shape the result.
    walk.filter = [](const QString &c) { return std::optional<QString>(c); };
    walk.save = [&](const QString &t, int) {
        saved << t;
        return true;
    };
    walk.stopped = [] { return false; };
    // The source's own title and a repeated title make no copy; the raw title leads the next search.
    EXPECT_EQ(fissionItem(QStringLiteral("源"), 3, walk), 3);
    // With limit 3, searching 源 saves 甲 and 乙, skipping 源 itself and the second 甲. 甲's raw title
    // 甲原 is searched next, where 乙 is a repeat and 丙 reaches the limit, so no further search is
    // made.
    EXPECT_EQ(saved, (QStringList{"甲", "乙", "丙"}));
    EXPECT_EQ(searched, (QStringList{"源", "甲原"}));

    saved.clear();
    searched.clear();
    // With limit 100, all five titles are saved. The walk then searches each saved title in the
    // order it was saved, using 甲原 for 甲, which is the breadth-first order.
    EXPECT_EQ(fissionItem(QStringLiteral("源"), 100, walk), 5);
    EXPECT_EQ(searched, (QStringList{"源", "甲原", "乙", "丙", "丁", "戊"}));
}

class FissionJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShopData::addShop("S", QStringLiteral("店"));
        // Every search returns the same two results, and only the first carries the brand 耐克 in
        // its title.
        m_market.route(QStringLiteral("s.taobao.com"), QStringLiteral("/search"),
                       ::Test::FakeMarket::html(page({result("1", "耐克连衣裙 新款", "耐克连衣裙新款"),
                                                    result("2", "连衣裙 夏")})
                                                  .toUtf8()));
        // Category 60 has its properties with the brand 耐克; 50 has none.
        App::db().exec(QStringLiteral("INSERT INTO property2013_category (cid) VALUES (60)"));
        App::db().exec(QStringLiteral("INSERT INTO property2013_prop_value (cid, pid, vname) VALUES (60, 20000, '耐克')"));
    }
    qint64 add(const QString &title, const QVariant &category)
    {
        // Every item is priced 25 with PicList a.jpg; and ItemID 9, so a copy can be compared
        // column by column with its source.
        return ShopData::addItem("S", title, 25, {{"category", category}, {"PicList", "a.jpg;"}, {"ItemID", "9"}});
    }
    QStringList titles()
    {
        // Titles come back in id order, which is the order rows were inserted, originals first.
        QStringList t;
        App::Query q(App::db(), QStringLiteral("SELECT title FROM ItemInfo ORDER BY id"));
        while (q.next())
            t << q.text(0);
        return t;
    }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

TEST_F(FissionJobTest, CopiesFromTheSearchPageWithBrandRulesAndListPositions)
{
    const qint64 a = add(QStringLiteral("一"), 60);
    const qint64 b = add(QStringLiteral("二"), 50);
    const qint64 c = add(QStringLiteral("三"), QString());
    const qint64 d = add(QStringLiteral("四"), 50);
    FissionJob job;
    // Each entry pairs an item id with its checked state. c is unchecked and has an empty
    // category.
    job.setEntries({{a, true}, {b, true}, {c, false}, {d, true}});
    FissionOptions o;
    o.brand = BrandRule::Remove;
    o.maxCount = 5;
    job.setOptions(o);
    job.setHintPause(0);
    QStringList log;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { log << l; });
    job.runHere();
    ASSERT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
    EXPECT_EQ(job.ending(), App::Job::Ending::AllDone);
    // The three checked items each gain the page's two titles, 6 in all. Only a, in category 60
    // with the brand property, has 耐克 removed.
    EXPECT_EQ(job.added(), 6);

    // Row 1 (category 60): the brand goes; rows 2 and 4 (no properties) keep it.
    EXPECT_EQ(titles(), (QStringList{"一", "二", "三", "四", "连衣裙 新款", "连衣裙 夏", "耐克连衣裙 新款", "连衣裙 夏",
                                     "耐克连衣裙 新款", "连衣裙 夏"}));
    EXPECT_TRUE(log.contains(QStringLiteral("第 3 个宝贝没有勾选，程序跳过该宝贝...")));
    EXPECT_TRUE(log.contains(QStringLiteral("正在准备裂变第4个宝贝 四")));
    // Copy lines are numbered item->copy, so 4->1 is the first copy of the fourth item.
    EXPECT_TRUE(log.contains(QStringLiteral("4->1. 耐克连衣裙 新款  ....增加成功。")));
    EXPECT_TRUE(log.contains(QStringLiteral("第1个宝贝共裂变2个宝贝!")));
    // The hint about undownloaded category properties is logged once, although both b and d sit in
    // category 50.
    EXPECT_EQ(log.count(QStringLiteral("提示：您还未下载过该分类的宝贝属性，需要您下载一次该宝贝的属性后才能检测该类目的牌子名称。")), 1);
    EXPECT_EQ(log.last(), QStringLiteral("全部完成。共增加了6个裂变宝贝."));

    // A copy is the whole row under its new title.
    App::Query q(App::db(), QStringLiteral("SELECT ShopID, price, PicList, ItemID, category FROM ItemInfo WHERE title=? "
                                           "ORDER BY id LIMIT 1"),
                 {QStringLiteral("连衣裙 新款")});
    // The earliest row with the brand-free title is a's copy. It carries a's shop, price,
    // pictures, ItemID and category 60.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(q.toDouble(1), 25);
    EXPECT_EQ(q.text(2), QStringLiteral("a.jpg;"));
    EXPECT_EQ(q.text(3), QStringLiteral("9"));
    EXPECT_EQ(q.toInt(QStringLiteral("category")), 60);
    // The search asked for the item's title, UTF-8 encoded.
    bool asked = false;
    // Passes if any request to /search carried the encoded title of item a in its q parameter.
    for (const auto &r : m_market.requests())
        asked = asked || (r.path == QStringLiteral("/search") && r.target.contains(QStringLiteral("&q=%E4%B8%80")));
    EXPECT_TRUE(asked);
}

// With nothing checked, nothing is attempted and the job ends NothingDone. A search answered with
// status 503 counts the item as failed, adds no row and ends WithFailures.
TEST_F(FissionJobTest, FailedSearchesAndNothingCheckedAreNotSuccess)
{
    const qint64 a = add(QStringLiteral("一"), 60);
    {
        FissionJob job;
        job.setEntries({{a, false}});
        job.runHere();
        EXPECT_EQ(job.ending(), App::Job::Ending::NothingDone);
    }
    ::Test::FakeMarket::Response down;
    down.status = 503;
    // Routing the same host and path again replaces the page SetUp served with the 503 answer.
    m_market.route(QStringLiteral("s.taobao.com"), QStringLiteral("/search"), down);
    FissionJob job;
    job.setEntries({{a, true}});
    job.runHere();
    EXPECT_EQ(job.added(), 0);
    EXPECT_EQ(job.failed(), 1);
    EXPECT_EQ(job.ending(), App::Job::Ending::WithFailures);
    EXPECT_EQ(ShopData::itemRows("S"), 1);
}
