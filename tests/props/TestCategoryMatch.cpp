// Category matching: the keywords tried for a title, the suggestion's reply,
// and the job against the fake market writing category and path.
#include "export/ExportFixture.h"
#include "props/CategoryMatch.h"
#include "props/GetCategory.h"
#include "support/FakeMarket.h"
#include "support/InstalledAccounts.h"
#include "app/ItemStore.h"
#include "web/Encoding.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using Test::FakeMarket;

// Checks the category matcher in three layers. It covers the fallback keywords cut from a title,
// the double encoding of a keyword and the parsing of a suggestion reply. It then runs the
// category job synchronously against a fake market that answers per exact keyword URL, and checks
// the stored category and path of each item, the log lines, and that saved logs hold no session
// token, ticket or password. It also covers a forced run over items that already have a category,
// a failed login and the password login.
TEST(CategoryMatch, TitlesGiveTheirFallbackKeywordsInOrder)
{
    // Each title is paired with its expected keywords, in order; a title with only Chinese
    // characters, or an empty one, gives no fallback at all.
    const struct {
        QString title;
        QStringList keywords;
    } cases[] = {
        // Chinese at the front, a model number at the end: cut after the last Chinese character.
        // Then the one word, shortened at the front: two for a Chinese character, one for a Latin one.
        {QStringLiteral("连衣裙ABC-123"),
         {QStringLiteral("连衣裙"), QStringLiteral("裙ABC-123"), QStringLiteral("BC-123"), QStringLiteral("C-123"),
          QStringLiteral("-123"), QStringLiteral("123")}},
        // Latin, a three- and a four-character word: longest, the others in order, then shortened by two.
        {QStringLiteral("abc 三字词 四字词语"),
         {QStringLiteral("三字词 四字词语"), QStringLiteral("四字词语"), QStringLiteral("abc"), QStringLiteral("三字词"),
          QStringLiteral("词语")}},
        // A blank is not a model character; a Latin word shortens by one.
        {QStringLiteral("Nike Air Max 90"),
         {QStringLiteral("Nike Air Max"), QStringLiteral("Nike"), QStringLiteral("Air"), QStringLiteral("Max"),
          QStringLiteral("90"), QStringLiteral("ike")}},
        {QStringLiteral("ABCDEFG"), {QStringLiteral("BCDEFG"), QStringLiteral("CDEFG"), QStringLiteral("DEFG"),
                                     QStringLiteral("EFG")}},
        // The signs of model numbers go with them.
        {QStringLiteral("女鞋 (x)"), {QStringLiteral("女鞋"), QStringLiteral("(x)")}},
        {QStringLiteral("包&A"), {QStringLiteral("包")}},
        {QString(), {}},
        {QStringLiteral("毛衣"), {}},
    };
    // The title is printed on failure so the failing case can be found.
    for (const auto &c : cases)
        EXPECT_EQ(Props::fallbackKeywords(c.title), c.keywords) << qPrintable(c.title);
}

TEST(CategoryMatch, TheKeywordIsEncodedTwiceAndTheReplyGivesIdAndPath)
{
    // "中" is E4 B8 AD in UTF-8; the first pass gives %e4%b8%ad, and the second turns each % into
    // %25.
    EXPECT_EQ(Props::encodeCategoryKeyword(QStringLiteral("中")), QStringLiteral("%25e4%25b8%25ad"));
    // The sid is trimmed of blanks before it becomes the id, and the path parts are joined with
    // ">>".
    const Props::Suggestion s = Props::parseSuggestion(QStringLiteral(
        "{\"data\":[{\"path\":[\"女装/女士精品\",\"连衣裙\"],\"sid\":\" 50010850 \",\"name\":\"连衣裙\"}]}"));
    EXPECT_EQ(s.cid, 50010850);
    EXPECT_EQ(s.path, QStringLiteral("女装/女士精品>>连衣裙"));
    // A reply with an empty data list gives id 0.
    EXPECT_EQ(Props::parseSuggestion(QStringLiteral("{\"data\":[]}")).cid, 0);
}

namespace {

// Builds the exact request target the job sends for a keyword, so a route only answers if the job
// encodes the keyword the same way.
QString suggestionTarget(const QString &keyword)
{
    return QStringLiteral("/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false&isSynergicSeller=false"
                          "&isAliMall=false&isFinancingSeller=false&_input_charset=utf-8&keyword=")
        + Props::encodeCategoryKeyword(keyword);
}

// Reads one column of one stored item through the item store.
QString column(qint64 id, const QString &name)
{
    return App::ItemStore(App::db()).row(id, {name}).value(name).toString();
}

// Returns an empty string when the log file cannot be opened, so a missing file reads like an
// empty one.
QString readLog(const ExportTest::ProgramFolder &folder, const QString &name)
{
    QFile f(folder.path(QStringLiteral("Log/") + name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct MatchRun {
    QStringList log;
    bool loggedIn = false;
    Props::MatchResult result;
    App::Job::Ending ending;
};

// Runs the job on the calling thread; the logLine connection must be made before runHere() or the
// early lines are lost.
MatchRun runMatch(const QString &shopId, bool downAll, const QString &loginUrl, const QString &user = {},
             const QString &password = {})
{
    Props::TGetCategory job;
    job.setShopID(shopId);
    job.setDownAll(downAll);
    job.setLoginURL(loginUrl);
    job.setAccount(user, password);
    MatchRun run;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { run.log << l; });
    job.runHere();
    run.loggedIn = job.loggedIn();
    run.result = job.result();
    run.ending = job.ending();
    return run;
}

// The link to the personal page is what the login check finds, and the token value sessTok9 lets
// the tests see whether saved pages were scrubbed.
const QByteArray kPersonal = "<a href=\"//i.taobao.com/my_taobao.htm\">我的淘宝</a>"
                             "<input name='_tb_token_' type='hidden' value='sessTok9'>";
// The ticket T77 is searched for in every log file afterwards.
const QString kLogin = QStringLiteral("https://login.taobao.com/member/loginByIm.do?ticket=T77");

} // namespace

// Four items cover no match, a match through the cut title, a failed match after a success, and an
// item that already has a category.
TEST(GetCategory, ItemsGetTheSuggestedCategoryAndAFailedOneTakesTheRunsLast)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route("login.taobao.com", "/member/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html(kPersonal));
    // Whole title unknown; the title without its model number is known.
    market.route("upload.taobao.com", suggestionTarget(QStringLiteral("连衣裙")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral(
                     "{\"path\":[\"女装/女士精品\",\"连衣裙\"],\"sid\":\"50010850\",\"_tb_token_\":\"sessTok9\"}"))));
    market.route("upload.taobao.com", suggestionTarget(QStringLiteral("毛衣")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("{\"path\":[\"女装\",\"毛衣\"],\"sid\":\"50000697\"}"))));
    const App::TShop shop = folder.addShop();
    const qint64 none = folder.addItem(shop, {{"title", QStringLiteral("无人知晓")}, {"category", "0"}});
    const qint64 dress = folder.addItem(shop, {{"title", QStringLiteral(" 连衣裙ABC-123 ")}, {"category", "0"}});
    const qint64 unknown = folder.addItem(shop, {{"title", QStringLiteral("奇怪的东西 xyz")}, {"category", ""}});
    // A category that is not empty and not "0" is kept when the run is not forced.
    const qint64 kept = folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "123"}});

    const MatchRun run = runMatch(shop.ShopID, false, kLogin);
    ASSERT_TRUE(run.loggedIn) << run.log.join(u'\n').toStdString();
    // The first three lines are the start-up messages logged before any item.
    EXPECT_EQ(run.log.mid(0, 3), (QStringList{QStringLiteral("程序启动..."), QStringLiteral("......"),
                                              QStringLiteral("程序启动成功,开始更新类目...")}));
    // Nothing matched before the first success: the first item stays without one.
    EXPECT_EQ(column(none, "category"), QStringLiteral("0"));
    EXPECT_EQ(column(dress, "category"), QStringLiteral("50010850"));
    EXPECT_EQ(column(dress, "CatPathStr"), QStringLiteral("女装/女士精品>>连衣裙"));
    // The failed look-ups end with the run's last category and their own (empty) path.
    EXPECT_EQ(column(unknown, "category"), QStringLiteral("50010850"));
    EXPECT_EQ(column(unknown, "CatPathStr"), QString());
    EXPECT_EQ(column(kept, "category"), QStringLiteral("123"));
    // Items are counted from 1, and the title is logged without its surrounding blanks.
    EXPECT_TRUE(run.log.contains(QStringLiteral("正在更新第 2 个宝贝的类目...(连衣裙ABC-123)")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("匹配类目为 ==> \"50010850\"=>\"女装/女士精品>>连衣裙\"")));
    // A failed look-up logs the run's last id with an empty path.
    EXPECT_TRUE(run.log.contains(QStringLiteral("匹配类目为 ==> \"50010850\"=>\"\"")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("已经存在类目:123")));
    EXPECT_EQ(run.log.constLast(), QStringLiteral("更新宝贝类目完成！"));
    // Only one item counts as unmatched, yet any failure makes the run end WithFailures.
    EXPECT_EQ(run.result.unmatched, 1);
    EXPECT_EQ(run.ending, App::Job::Ending::WithFailures);
    // The whole title first, then without the model number: two look-ups for the dress.
    QStringList asked;
    for (const FakeMarket::Request &r : market.requests())
        if (r.path == QLatin1String("/auction/json/get_category.htm"))
            asked << r.target;
    // The dress's two look-ups sit at positions 2 and 3 of all suggestion requests: the full
    // title, then the title cut after its last Chinese character.
    EXPECT_EQ(asked.mid(2, 2), (QStringList{suggestionTarget(QStringLiteral("连衣裙ABC-123")),
                                            suggestionTarget(QStringLiteral("连衣裙"))}));
    // Eight suggestion requests in all for the three items looked up; the item with a kept
    // category adds none.
    EXPECT_EQ(market.hits("upload.taobao.com", "/auction/json/get_category.htm"), 8);

    // The saved answers hold no session values.
    const QString personal = readLog(folder, QStringLiteral("login_result_getcat.htm"));
    EXPECT_TRUE(personal.contains(QStringLiteral("my_taobao.htm")));
    EXPECT_FALSE(personal.contains(QStringLiteral("sessTok9")));
    EXPECT_FALSE(readLog(folder, QStringLiteral("getcat.htm")).isEmpty());
    // Every file in the Log folder is checked for both the session token and the ticket.
    for (const QString &name : QDir(folder.path(QStringLiteral("Log"))).entryList(QDir::Files)) {
        const QString text = readLog(folder, name);
        EXPECT_FALSE(text.contains(QStringLiteral("sessTok9")) || text.contains(QStringLiteral("T77"))) << qPrintable(name);
    }
}

// With downAll set, the existing category 123 is replaced by the suggestion.
TEST(GetCategory, ForcedRunMatchesItemsThatHaveACategory)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html(kPersonal));
    market.route("upload.taobao.com", suggestionTarget(QStringLiteral("毛衣")),
                 FakeMarket::html(FakeMarket::gbk(QStringLiteral("{\"path\":[\"女装\",\"毛衣\"],\"sid\":\"50000697\"}"))));
    const App::TShop shop = folder.addShop(201);
    const qint64 kept = folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "123"}});
    const MatchRun run = runMatch(shop.ShopID, true, kLogin);
    EXPECT_EQ(column(kept, "category"), QStringLiteral("50000697"));
    // The only item matched, so the run ends AllDone.
    EXPECT_EQ(run.ending, App::Job::Ending::AllDone);
}

// The personal page shows a login link instead, so the job treats the login as failed.
TEST(GetCategory, AFailedLoginMatchesNothing)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("<a href=\"//login.taobao.com/\">请登录</a>"));
    const App::TShop shop = folder.addShop();
    const qint64 id = folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "0"}});
    const MatchRun run = runMatch(shop.ShopID, false, kLogin);
    EXPECT_FALSE(run.loggedIn);
    EXPECT_EQ(run.log.constLast(), QStringLiteral("程序启动失败，程序退出! 请偿试重新操作."));
    // No category look-up is made after a failed login, and the item's category stays as it was.
    EXPECT_EQ(market.hits("upload.taobao.com", "/auction/json/get_category.htm"), 0);
    EXPECT_EQ(column(id, "category"), QStringLiteral("0"));
    EXPECT_EQ(run.ending, App::Job::Ending::WithFailures);
}

// With no login address but a user and password, the job posts the login form itself.
TEST(GetCategory, ThePasswordLoginGoesOverTlsAndTheSecretIsWrittenNowhere)
{
    ExportTest::ProgramFolder folder;
    FakeMarket market;
    // The login page gives the form token pageTok that must go back in the post.
    market.route("login.taobao.com", "/member/login.jhtml",
                 FakeMarket::html("<input name=\"_tb_token_\" type=\"hidden\" value=\"pageTok\">"
                                  "<input name=\"umto\" value=\"U1\">"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html(kPersonal));
    const App::TShop shop = folder.addShop();
    folder.addItem(shop, {{"title", QStringLiteral("毛衣")}, {"category", "0"}});
    const MatchRun run = runMatch(shop.ShopID, false, {}, QStringLiteral("seller1"), QStringLiteral("s3cr3t-pw"));
    ASSERT_TRUE(run.loggedIn) << run.log.join(u'\n').toStdString();
    QList<FakeMarket::Request> posts;
    for (const FakeMarket::Request &r : market.requests())
        if (r.method == QLatin1String("POST") && r.path == QLatin1String("/member/login.jhtml"))
            posts << r;
    // Exactly one password post, sent over TLS, carrying the password and the page's token.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].tls);
    EXPECT_TRUE(posts[0].body.contains("TPL_password=s3cr3t-pw"));
    EXPECT_TRUE(posts[0].body.contains("_tb_token_=pageTok"));
    // The password must appear neither in the log lines nor in any saved file.
    EXPECT_FALSE(run.log.join(u'\n').contains(QStringLiteral("s3cr3t-pw")));
    for (const QString &name : QDir(folder.path(QStringLiteral("Log"))).entryList(QDir::Files))
        EXPECT_FALSE(readLog(folder, name).contains(QStringLiteral("s3cr3t-pw"))) << qPrintable(name);
}
