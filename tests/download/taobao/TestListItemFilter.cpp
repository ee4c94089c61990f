// Which list entries are downloaded: run repeats, keyword lists, and items
// stored before unless a watched field changed.
#include "QtPrint.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/ListItemFilter.h"

#include <gtest/gtest.h>

using namespace Taobao;

namespace {

// Verdict gathers the three outputs of one accept call: the decision, the message written through
// the out-pointer, and every line passed to the log callback. Each case can then check whichever
// of them it produces.
struct Verdict {
    bool accepted;
    QString message;
    QStringList log;
};

// judge runs one entry through a fresh ListItemFilter whose store holds a single row for id 77: a
// title with a double space, price 10, and an http picture address. The default pic is the same
// picture written protocol-relative, so with the default price and picture nothing but the title
// can differ from the stored row.
Verdict judge(const DownloadOptions &o, const QString &url, const QString &title, double price = 10,
              const QString &pic = QStringLiteral("//img.alicdn.com/bao/uploaded/i1/TB1aaaaaaaaaaaaaaaaaaaa.jpg"),
              const QStringList &seen = {})
{
    // Building the filter inside judge means each verdict starts from a filter that knows only the
    // given options and the one stored row.
    ListItemFilter f(o);
    f.setStoredItems({{QStringLiteral("77"), QStringLiteral("旧标题  双空格"), 10,
                       QStringLiteral("http://img.alicdn.com/bao/uploaded/i1/TB1aaaaaaaaaaaaaaaaaaaa.jpg")}});
    Verdict v;
    // Rejections are read from v.message. Acceptance reasons are read from v.log, which collects
    // each line the filter logs.
    v.accepted = f.accept(url, title, price, pic, seen, &v.message, [&](const QString &l) { v.log << l; });
    return v;
}

// kUrl carries id 77, the id of the stored row, so every entry judged with it is compared against
// that row.
const QString kUrl = QStringLiteral("https://item.taobao.com/item.htm?id=77");

} // namespace

TEST(ListItemFilter, RepeatsInOneRun)
{
    DownloadOptions o;
    // The seen list already holds id 77, so with default options the entry counts as downloaded
    // earlier in this run. The empty picture and price 1 play no part in the outcome.
    EXPECT_EQ(judge(o, kUrl, "a", 1, {}, {"77"}).message, "...该宝贝本次已经下载过,自动忽略重复显示的宝贝.");
    o.DownloadRepeatItem = true;
    EXPECT_TRUE(judge(o, kUrl, "a", 1, {}, {"77"}).accepted);
}

TEST(ListItemFilter, KeywordLists)
{
    struct Case { int type; const char *title; bool accepted; const char *message; };
    // The two keywords differ in case from some titles. A blacklisted "ABC 仿品" matches "Abc", and
    // the message quotes it as "abc", so matching ignores letter case and reports the lowered
    // keyword. An empty title passes the whitelist.
    const Case cases[] = {
        {KeywordWhiteList, "夏季连衣裙", true, ""},
        {KeywordWhiteList, "冬季外套", false, "...该宝贝没有包含白名单关键字,自动跳过."},
        {KeywordWhiteList, "", true, ""},   // no title: nothing to test
        {KeywordBlackList, "ABC 仿品", false, "...该宝贝包含黑名单关键字\"abc\",拒绝下载!"},
        {KeywordBlackList, "正品", true, ""},
    };
    for (const Case &c : cases) {
        DownloadOptions o;
        o.KeywordType = c.type;
        o.KeywordsList = {QStringLiteral("连衣裙"), QStringLiteral("Abc")};
        // Only the title varies here; price and picture keep judge's defaults.
        const Verdict v = judge(o, kUrl, QString::fromUtf8(c.title));
        EXPECT_EQ(v.accepted, c.accepted) << c.title;
        EXPECT_EQ(v.message, QString::fromUtf8(c.message)) << c.title;
    }
}

TEST(ListItemFilter, StoredItemsComeBackOnlyWhenAWatchedFieldChanged)
{
    // oldPic is the stored picture without its "http:" prefix, so a difference in scheme alone
    // never counts as a changed picture.
    const QString oldPic = QStringLiteral("//img.alicdn.com/bao/uploaded/i1/TB1aaaaaaaaaaaaaaaaaaaa.jpg");
    struct Case { bool title, price, pic; const char *newTitle; double newPrice; QString newPic; bool accepted; const char *why; };
    // Each case turns on exactly one watched field. Price 10 against stored 10 is unchanged, while
    // 12 is changed. Price 0 is treated as having nothing to compare. A single space against the
    // stored double space counts as a changed title, so titles are compared without collapsing
    // spaces. The "_240x240.jpg" suffix still names the same picture, but another file name is a
    // change.
    const Case cases[] = {
        {false, true, false, "x", 10, oldPic, false, ""},
        {false, true, false, "x", 12, oldPic, true, "该宝贝已经下载过，但价格发生变化，现在重新下载..."},
        {false, true, false, "x", 0, oldPic, false, ""},   // no list price: nothing to compare
        {true, false, false, "旧标题 双空格", 10, oldPic, true, "该宝贝已经下载过，但标题发生变化，现在重新下载..."},
        {true, false, false, "旧标题  双空格", 10, oldPic, false, ""},
        {false, false, true, "x", 10, oldPic + "_240x240.jpg", false, ""},   // same picture, other size
        {false, false, true, "x", 10, QStringLiteral("//img.alicdn.com/bao/uploaded/i1/TB1bbbbbbbbbbbbbbbbbbbb.jpg"), true,
         "该宝贝已经下载过，但第一张主图发生变化，现在重新下载..."},
    };
    for (const Case &c : cases) {
        DownloadOptions o;
        o.NoRepeat = true;
        o.RepeatFilterTitle = c.title;
        o.RepeatFilterPrice = c.price;
        o.RepeatFilterFirstImg = c.pic;
        const Verdict v = judge(o, kUrl, QString::fromUtf8(c.newTitle), c.newPrice, c.newPic);
        EXPECT_EQ(v.accepted, c.accepted) << c.why << ' ' << c.newTitle;
        // An accepted entry explains itself in its first log line. A rejected one reports only the
        // shared "downloaded before" message.
        if (c.accepted)
            EXPECT_EQ(v.log.value(0), QString::fromUtf8(c.why));
        else
            EXPECT_EQ(v.message, "...该宝贝以前已经下载过,本次不再下载.");
    }
    DownloadOptions o;
    o.NoRepeat = true;
    // Id 78 has no stored row, so NoRepeat lets it through even though no watched field is
    // switched on.
    EXPECT_TRUE(judge(o, QStringLiteral("https://item.taobao.com/item.htm?id=78"), "x").accepted);   // never stored
}

TEST(ListItemFilter, TheNewestStoredRowWhoseItemIdBeginsWithTheIdIsCompared)
{
    // Newest first, as read from the database; titles tell the rows apart.
    const QList<StoredItem> stored = {
        {"5001_b", "newest 5001 copy", 0, {}}, {"77", "exact 77", 0, {}},   {"ab12", "letters", 0, {}},
        {"5001", "older 5001", 0, {}},         {"7", "short 7", 0, {}},     {"770", "older 770", 0, {}},
        {"5001_a", "oldest 5001 copy", 0, {}},
    };
    // The list order stands for age, with the first row newest. newestStartingWith walks that
    // order and returns the first row whose id begins with the query. For "7", the first such row
    // is "77" at position two, so it wins over the exact "7" further down. Likewise "77" returns
    // "77" before the older "770".
    const StoredItemIndex index(stored);
    struct Case { const char *id; const char *title; };
    const Case cases[] = {
        {"5001", "newest 5001 copy"},   // several rows begin with it: the newest wins
        {"5001_a", "oldest 5001 copy"},
        {"77", "exact 77"},             // "770" also begins with it but is older
        {"770", "older 770"},
        {"7", "exact 77"},
        {"AB", "letters"},              // letters match in either case
        {"5002", nullptr},
        {"7701", nullptr},              // longer than every stored id
        {"0", nullptr},
    };
    for (const Case &c : cases) {
        const StoredItem *found = index.newestStartingWith(QString::fromUtf8(c.id));
        if (!c.title)
            EXPECT_EQ(found, nullptr) << c.id;
        else
            EXPECT_EQ(found ? found->Title : QString(), QString::fromUtf8(c.title)) << c.id;
    }
    // An empty index has no rows to match, so any query yields null.
    EXPECT_EQ(StoredItemIndex({}).newestStartingWith("1"), nullptr);

    // Through the filter: the entry is compared with the newest matching row.
    DownloadOptions o;
    o.NoRepeat = true;
    o.RepeatFilterTitle = true;
    ListItemFilter f(o);
    f.setStoredItems(stored);
    QString message;
    QStringList log;
    // Id 5001 is matched against row "5001_b", the newest beginning with 5001. Its title "newest
    // 5001 copy" differs from "older 5001", so the entry is accepted, and the second log line
    // quotes the stored title.
    EXPECT_TRUE(f.accept("https://item.taobao.com/item.htm?id=5001", "older 5001", 0, {}, {}, &message,
                         [&](const QString &l) { log << l; }));
    EXPECT_EQ(log.value(1), "原标题：newest 5001 copy");
    // The same id with the newest row's exact title is rejected. Passing no log callback shows
    // that a rejection works without one.
    EXPECT_FALSE(f.accept("https://item.taobao.com/item.htm?id=5001", "newest 5001 copy", 0, {}, {}, &message, {}));
}
