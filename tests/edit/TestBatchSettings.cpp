/*
 * Table tests for BatchSettings' helpers: building a merchant code, parsing a category id, keeping
 * or deleting the leading entries of a ';'-separated picture list, and matching delete filters
 * with the log line each gives. Each case carries a name printed on failure.
 */
#include "edit/BatchSettings.h"

#include <gtest/gtest.h>

using namespace Edit;

// The case names give MerchantCodeOptions' fields in order: code, only-if-empty, 货号 plus item id,
// code plus item id. nullopt leaves the current code as it is; a current code of spaces counts as
// empty.
TEST(BatchSettings, MerchantCode)
{
    const QString props = QStringLiteral("品牌=X;货号=AB-12;颜色=红");
    const struct {
        const char *name;
        MerchantCodeOptions o;
        QString current, props;
        std::optional<QString> expected;
    } cases[] = {
        {"plain code trimmed", {" K1 ", false, false, false}, "old", props, QString("K1")},
        {"only empty skips a coded item", {"K1", true, false, false}, "old", props, std::nullopt},
        {"only empty sets a blank one", {"K1", true, false, false}, "  ", props, QString("K1")},
        {"货号 and item id", {"", false, true, false}, "", props, QString("AB-12 555")},
        {"货号 at the end without ;", {"", false, true, false}, "", "货号=Z9", QString("Z9 555")},
        {"no 货号 gives the item id", {"", false, true, false}, "", "品牌=X", QString("555")},
        {"code plus item id", {" K- ", false, false, true}, "", props, QString("K-555")},
    };
    // With item id 555, 货号=AB-12 is cut at the next ';' and joined with one space, "AB-12 555"; "
    // K- " is trimmed and 555 appended with no space, "K-555".
    for (const auto &c : cases)
        EXPECT_EQ(merchantCode(c.o, c.current, c.props, "555"), c.expected) << c.name;
}

// Surrounding spaces are trimmed; any non-digit, a leading zero or empty text gives a result that
// tests false.
TEST(BatchSettings, CategoryId)
{
    EXPECT_EQ(categoryIdFromText(" 50010850 "), 50010850);
    EXPECT_FALSE(categoryIdFromText("12a"));
    EXPECT_FALSE(categoryIdFromText("012"));
    EXPECT_FALSE(categoryIdFromText(""));
}

TEST(BatchSettings, KeepFirstPictures)
{
    // 8 main pictures and 2 property pictures (long text after the name).
    QString list;
    for (int i = 1; i <= 8; ++i)
        list += QStringLiteral("m%1:1:%2:|;").arg(i).arg(i - 1);
    list += "p1:2:0:1627207:28341|;p2:2:0:1627207:28342|;";
    // Keeping 5 cuts m6 to m8 and leaves both property entries after the kept ones, so 7 remain.
    const auto kept = keepFirstPictures(list, 5);
    ASSERT_TRUE(kept);
    EXPECT_EQ(pictureEntries(*kept).size(), 7);
    EXPECT_EQ(*kept, "m1:1:0:|;m2:1:1:|;m3:1:2:|;m4:1:3:|;m5:1:4:|;p1:2:0:1627207:28341|;p2:2:0:1627207:28342|;");
    EXPECT_FALSE(keepFirstPictures("a.jpg;b.jpg;", 5));   // not more than n
    EXPECT_FALSE(keepFirstPictures("a.jpg", 0));          // a single entry
    EXPECT_EQ(keepFirstPictures("a.jpg;b.jpg;c.jpg;", 1), "a.jpg;");
    // Keeping none or fewer would empty the main pictures: refused, and never done.
    for (int n : {0, -5}) {
        EXPECT_FALSE(keepFirstPictures("a.jpg;b.jpg;c.jpg;", n)) << n;
        EXPECT_TRUE(keepCountProblem(n)) << n;
    }
    EXPECT_FALSE(keepCountProblem(1));
}

TEST(BatchSettings, DeleteFirstPictures)
{
    // firstName is the name of the new first entry, here "p", the text before its first ':'.
    const auto plain = deleteFirstPictures("1_1.jpg;1_2.jpg;p:2:0:1627207:1|;1_3.jpg;", 2, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->picList, "p:2:0:1627207:1|;1_3.jpg;");
    EXPECT_EQ(plain->firstName, "p");

    // With imported=true the rest are renumbered from 0: b goes from 1 to 0, c to 1, d to 2.
    const auto imported = deleteFirstPictures("a:1:0:|;b:1:1:|;c:1:2:|;d:1:3:|;", 1, true);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->picList, "b:1:0:|;c:1:1:|;d:1:2:|;");
    EXPECT_FALSE(deleteFirstPictures("a;b;", 2, false));
}

// The keys include an empty one; the case-sensitive title case not matching shows it is not taken
// as found in every text.
TEST(BatchSettings, DeleteFilters)
{
    const FilterRow row{"Red Dress 红裙", "", "<p>no picture</p>", "shopA", "品牌=Nike", "1:2:大码"};
    const QStringList keys{"", "RED", "nike", "大码"};
    const struct {
        const char *name;
        ItemFilter filter;
        bool ignoreCase;
        bool deleted;
        QString log;
    } cases[] = {
        {"title with a keyword, ignoring case", ItemFilter::TitleHas, true, true, " ===标题包含 RED ，已删除！"},
        {"title keyword with case", ItemFilter::TitleHas, false, false, ""},
        {"no main picture", ItemFilter::NoMainPicture, false, true, " ===没有主图 ，已删除！"},
        {"no description picture", ItemFilter::NoDescPicture, false, true, " ===没有描述图 ，已删除！"},
        {"seller", ItemFilter::SellerHas, true, false, ""},
        {"property or SKU name", ItemFilter::PropertyHas, false, true, " ===宝贝属性含 大码 ，已删除！"},
        {"title lacks every keyword", ItemFilter::TitleLacks, false, true, " ===标题没有包含左边任意关键字，已删除！"},
        {"title has one", ItemFilter::TitleLacks, true, false, ""},
    };
    for (const auto &c : cases) {
        const auto m = filterMatch(c.filter, row, keys, c.ignoreCase);
        // A match means deletion, and its log names the key as written in the list, RED rather
        // than the title's Red.
        EXPECT_EQ(bool(m), c.deleted) << c.name;
        if (m)
            EXPECT_EQ(m->log, c.log) << c.name;
    }
    EXPECT_FALSE(filterMatch(ItemFilter::NoDescPicture, {"t", "a.jpg;", "<IMG src=x>", "", "", ""}, keys, false));
}
