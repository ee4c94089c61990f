/*
 * Checks the title-editing functions against fixed cases. They cover deleting digits or letters,
 * exact replacement, trimmed prefixes and suffixes, cutting to a byte limit, reordering words with
 * a seeded generator, keyword delete and replace rules, and keeping only listed keywords. Most
 * tests build each actual result inside a case array and compare it with the expected string. The
 * case name is streamed in, so a failure shows which case broke. The byte cases rely on titleBytes
 * counting a Chinese character as two bytes and an ASCII character as one.
 */
#include "edit/TitleEdit.h"

#include <gtest/gtest.h>

using namespace Edit;

// "First n" counts characters, not bytes. deleteDigitsInFirst("中1中2", 2) sees only 中 and 1, so
// only the 1 goes and the 2 after the front part stays.
TEST(TitleEdit, SingleTitleOperations)
{
    // Each function runs while the array is being built, before any expectation is checked. The
    // name only labels the failure message.
    const struct {
        const char *name;
        QString got, expected;
    } cases[] = {
        {"digits", deleteDigits("ab12中3c"), "ab中c"},
        {"letters", deleteLetters("ab12中3cZ"), "12中3"},
        {"digits among the first 5 of 1..8", deleteDigitsInFirst("12345678", 5), "678"},
        {"letters among the first 3", deleteLettersInFirst("abcdef", 3), "def"},
        {"first n counts characters, not bytes", deleteDigitsInFirst("中1中2", 2), "中中2"},
        {"first 0 keeps all", deleteLettersInFirst("abc", 0), "abc"},
        {"replace is exact", replaceInTitle("Red red RED", "red", "蓝"), "Red 蓝 RED"},
        {"replace with empty deletes", replaceInTitle("包邮特价包邮", "包邮", ""), "特价"},
        {"empty needle changes nothing", replaceInTitle("abc", "", "X"), "abc"},
        {"prefix trims", addPrefix("  连衣裙 ", "新款"), "新款连衣裙"},
        {"suffix trims", addSuffix(" 连衣裙  ", " 包邮 "), "连衣裙 包邮"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(TitleEdit, ByteCut)
{
    // 35 Chinese characters are 70 bytes; one ASCII letter in front puts a
    // character across byte 60.
    const QString chinese(35, QChar(0x4E2D));
    // 35 characters at two bytes each give 70. Then "a中b" gives 1 + 2 + 1 = 4.
    EXPECT_EQ(titleBytes(chinese), 70);
    EXPECT_EQ(titleBytes("a中b"), 4);

    // Worked case: "a" plus 35 characters is 71 bytes. With a limit of 60, "a" plus 29 characters
    // is 59 bytes, and the 30th character would end at byte 61. So that character is dropped whole
    // rather than split.
    const struct {
        const char *name;
        QString title;
        CutSide side;
        int limit;
        QString expected;
    } cases[] = {
        {"end cut keeps the first 60 bytes", chinese, CutSide::Back, 60, QString(30, QChar(0x4E2D))},
        {"a split character is dropped: 59 bytes", "a" + chinese, CutSide::Back, 60, "a" + QString(29, QChar(0x4E2D))},
        {"front cut keeps the last bytes", chinese + "b", CutSide::Front, 60, QString(29, QChar(0x4E2D)) + "b"},
        {"short titles stay as they are", " 短 ", CutSide::Back, 60, " 短 "},
        {"the result is trimmed", "abc  中中中", CutSide::Back, 6, "abc"},
    };
    // Besides the exact text, every result must also fit the limit. This holds even when trimming
    // or a dropped character leaves the result shorter than the limit.
    for (const auto &c : cases) {
        const QString got = cutToBytes(c.title, c.limit, c.side);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_LE(titleBytes(got), c.limit) << c.name;
    }
    // This confirms the cut can fall below the limit (59 of 60) instead of padding or
    // overshooting.
    EXPECT_EQ(titleBytes(cutToBytes("a" + chinese, 60, CutSide::Back)), 59);
}

TEST(TitleEdit, Reorder)
{
    // The fixed seed makes the Random cases repeatable. One generator is shared across calls, so
    // each call draws the next values from the same stream.
    QRandomGenerator random(7);
    EXPECT_EQ(reorderWords(" 红色 连衣裙 夏季 ", WordOrder::Reverse, random), "夏季 连衣裙 红色");
    // An ideographic space separates words like an ASCII space does, but the words are joined back
    // with a plain space.
    EXPECT_EQ(reorderWords("红色　连衣裙", WordOrder::Reverse, random), "连衣裙 红色");   // ideographic space
    EXPECT_EQ(reorderWords(" 单词 ", WordOrder::Random, random), " 单词 ");                  // one word: unchanged
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(reorderWords("甲 乙", WordOrder::Random, random), "乙 甲");                 // two words always swap
    // Random order keeps every word once.
    const QString shuffled = reorderWords("a b c d e f", WordOrder::Random, random);
    // Sorting and rejoining compares the words as a multiset: none lost, none duplicated, order
    // ignored.
    QStringList words = shuffled.split(u' ');
    words.sort();
    EXPECT_EQ(words.join(u' '), "a b c d e f");
}

TEST(TitleEdit, KeywordRules)
{
    // Five lines give three rules. The empty line and "==>x" have no search part. "包邮" alone
    // deletes, and "abc==>" replaces with nothing.
    const QList<KeywordRule> rules = parseKeywordRules({"包邮", "", "==>x", "旧款==>新款", "abc==>"});
    ASSERT_EQ(rules.size(), 3);   // empty search parts are left out

    // scope is brace-initialised as {ignore case, front length}. The empty scope edits the whole
    // title case-sensitively.
    const struct {
        const char *name;
        QString title;
        KeywordScope scope;
        QString expected;
        int records;
    } cases[] = {
        {"delete and replace", "旧款包邮裙子", {}, "新款裙子", 2},
        {"case kept without the option", "ABC裙", {}, "ABC裙", 0},
        {"ignore case removes, other letters keep their case", "xABCy Z", {true, 0}, "xy Z", 1},
        {"front mode only edits the front", "包邮裙子包邮", {false, 3}, "裙子包邮", 1},
    };
    for (const auto &c : cases) {
        const KeywordResult r = applyKeywordRules(c.title, rules, c.scope);
        EXPECT_EQ(r.title, c.expected) << c.name;
        EXPECT_EQ(r.records.size(), c.records) << c.name;
    }
    // A record is the title before editing, five equals signs, then the search word. The first
    // record comes from 包邮, the first rule in the list.
    EXPECT_EQ(applyKeywordRules("旧款包邮", rules, {}).records.value(0), "旧款包邮=====包邮");
}

TEST(TitleEdit, KeepOnlyKeywords)
{
    const QStringList keys{"连衣裙", "", "夏季", "RED"};
    // Matching ignores case but the output uses the list's spelling, so red yields RED. The blank
    // key is skipped and unmatched text such as 2024 is dropped.
    EXPECT_EQ(keepOnlyKeywords("2024夏季red连衣裙", keys, 0), "连衣裙 夏季 RED");
    EXPECT_EQ(keepOnlyKeywords("毫无关系", keys, 0), "");
    // With front length 3, only 夏季款 forms the front part, so 夏季 comes first even though the list
    // puts 连衣裙 earlier. 连衣裙 is then found in the remaining text.
    EXPECT_EQ(keepOnlyKeywords("夏季款连衣裙", keys, 3), "夏季 连衣裙");   // the rest after the front part follows
}
