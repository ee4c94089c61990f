// `karvelo-cli edit …` in-process on a program folder with a real database.
#include "RunCli.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"

#include <gtest/gtest.h>

namespace {

// The ShopID of the fixture's shop; tests that pass another id get "no such shop".
const QString kShop = QStringLiteral("20240101000000000");

// Each test gets a new ProgramFolder, built as a member before SetUp runs. It holds one shop and
// two items, so edits from one test never reach another.
class CmdEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShopData::addShop(kShop, QStringLiteral("测试店"));
        // Item a: price 99, quantity 150, and three SKU entries priced 99, 0 and 109. The price
        // tests rely on the zero-priced entry.
        m_a = ShopData::addItem(kShop, QStringLiteral("连衣裙2024"), 99,
                                {{"SellProperties_Price_Qty", "99.000000:5::1627207:1;0.000000:5::1627207:2;109.000000:5::1627207:3;"},
                                 {"quantity", 150}});
        // Item b: a title ending in digits, quantity 7 and three main pictures, for the digits and
        // picture-count cases.
        m_b = ShopData::addItem(kShop, QStringLiteral("衬衫88"), 20,
                                {{"quantity", 7}, {"PicList", "a.jpg;b.jpg;c.jpg;"}});
    }
    // --program-dir is given on every call, so the CLI works on this fixture's folder and not on
    // whichever folder was set last.
    CliResult cli(const QStringList &args) { return runCli(QStringList{"--program-dir", m_folder.path()} + args); }
    // Reads the row fresh from the database, so it shows what the CLI wrote.
    QVariantMap row(qint64 id) { return App::ItemStore(App::db()).row(id); }

    ProgramFolder m_folder;
    qint64 m_a = 0, m_b = 0;
};

} // namespace

// Each sub-command's help shows its own usage line and every flag listed here. The top-level help
// mentions edit quantity.
TEST_F(CmdEditTest, HelpOfEverySubCommand)
{
    const struct {
        const char *kind;
        QStringList flags;
    } cases[] = {
        {"title", {"--action", "--first", "--text", "--from", "--to", "--order", "--length", "--keyword-file",
                   "--ignore-case", "--front"}},
        {"desc", {"--code", "--position", "--picture", "--picture-action", "--picture-end", "--count",
                  "--include-code", "--search", "--with", "--lines", "--selling-points"}},
        {"price", {"--op", "--value", "--sku-to-highest", "--price-to-highest"}},
        {"quantity", {"--op", "--value"}},
        {"batch", {"--code", "--only-empty-code", "--huohao-item-id", "--code-item-id", "--category",
                   "--only-empty-category", "--rebate", "--count", "--picture", "--only-without-main-picture",
                   "--keyword-file", "--case-sensitive"}},
    };
    for (const auto &c : cases) {
        const CliResult r = cli({"edit", c.kind, "--help"});
        EXPECT_EQ(r.code, 0) << c.kind;
        EXPECT_TRUE(r.out.contains(QStringLiteral("karvelo-cli [--program-dir DIR] edit ") + c.kind)) << c.kind;
        for (const QString &flag : c.flags)
            EXPECT_TRUE(r.out.contains(flag)) << c.kind << ' ' << flag.toStdString();
    }
    EXPECT_EQ(cli({"edit", "--help"}).code, 0);
    EXPECT_TRUE(cli({"--help"}).out.contains("edit quantity"));
}

// Each bad call exits 2 with the reason on standard error. Afterwards every field checked on both
// items is as SetUp left it, so checking happens before anything is written.
TEST_F(CmdEditTest, BadOptionsExitTwoAndChangeNothing)
{
    const struct {
        QStringList args;
        const char *says;
    } cases[] = {
        {{"edit"}, "edit title|desc|price|quantity|batch"},
        {{"edit", "colour", "--shop", kShop}, "edit title|desc|price|quantity|batch"},
        {{"edti", "title"}, "unknown command"},
        {{"edit", "title", "--shop", kShop}, "--action is required"},
        {{"edit", "title", "--shop", kShop, "--action", "shout"}, "unknown value shout"},
        {{"edit", "title", "--shop", kShop, "--action", "replace"}, "原内容不能为空"},
        {{"edit", "quantity", "--shop", kShop, "--op", "除", "--value", "0"}, "除数不能为0"},
        {{"edit", "price", "--shop", kShop, "--op", "加"}, "--value needs a number"},
        {{"edit", "batch", "--shop", kShop, "--action", "category", "--category", "12a"}, "类目ID只能输入数字!"},
        {{"edit", "desc", "--shop", kShop, "--action", "replace", "--search", ""}, "左边内容不能为空。"},
        {{"edit", "desc", "--shop", kShop, "--action", "pictures", "--picture-action", "keep"}, "请选择正确的执行方式"},
        // Prices stay finite numbers the package can hold.
        {{"edit", "price", "--shop", kShop, "--op", "set", "--value", "NaN"}, "值必须是不超过 100000000 的数字"},
        {{"edit", "price", "--shop", kShop, "--op", "add", "--value", "inf"}, "值必须是不超过 100000000 的数字"},
        {{"edit", "price", "--shop", kShop, "--op", "set", "--value", "1e308"}, "值必须是不超过 100000000 的数字"},
        // Keeping 0 or fewer main pictures would empty them.
        {{"edit", "batch", "--shop", kShop, "--action", "keep-pictures", "--count", "-5"}, "要保留的图片张数必须大于0"},
        {{"edit", "batch", "--shop", kShop, "--action", "keep-pictures", "--count", "0"}, "要保留的图片张数必须大于0"},
    };
    // The operators 加, 减 and 除 are accepted alongside set and add. NaN, inf and 1e308 all fail the
    // one bound of 100000000.
    for (const auto &c : cases) {
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << c.args.join(' ').toStdString() << r.err.toStdString();
    }
    // Title, quantity, prices and pictures are read back from both items: none changed.
    EXPECT_EQ(row(m_a).value("title").toString(), QStringLiteral("连衣裙2024"));
    EXPECT_EQ(row(m_b).value("quantity").toInt(), 7);
    EXPECT_DOUBLE_EQ(row(m_a).value("price").toDouble(), 99);
    EXPECT_DOUBLE_EQ(row(m_b).value("price").toDouble(), 20);
    EXPECT_EQ(row(m_b).value("PicList").toString(), QStringLiteral("a.jpg;b.jpg;c.jpg;"));
}

// --ids limits an edit to the listed rows; without it the whole shop is edited.
TEST_F(CmdEditTest, EditsTheShopOrTheGivenItems)
{
    CliResult r = cli({"edit", "price", "--shop", kShop, "--ids", QString::number(m_a), "--op", "加", "--value", "10"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // 99 + 10 = 109. In the SKU string 99 becomes 109 and 109 becomes 119; the changed entries are
    // written without trailing zeros. The zero-priced entry keeps its 0.000000 and is not raised.
    EXPECT_DOUBLE_EQ(row(m_a).value("price").toDouble(), 109);
    EXPECT_EQ(row(m_a).value("SellProperties_Price_Qty").toString(),
              "109:5::1627207:1;0.000000:5::1627207:2;119:5::1627207:3;");
    EXPECT_DOUBLE_EQ(row(m_b).value("price").toDouble(), 20);   // not among --ids
    EXPECT_TRUE(r.out.contains(QStringLiteral("成功修改 1 个宝贝的价格．"))) << r.out.toStdString();

    // With 100 taken off every quantity, 150 becomes 50 and 7 is clamped to 0.
    r = cli({"edit", "quantity", "--shop", kShop, "--op", "减", "--value", "100"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(row(m_a).value("quantity").toInt(), 50);
    EXPECT_EQ(row(m_b).value("quantity").toInt(), 0);   // never below 0

    r = cli({"edit", "title", "--shop", kShop, "--action", "digits"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The digits action strips the digits from the title, so 衬衫88 becomes 衬衫.
    EXPECT_EQ(row(m_b).value("title").toString(), QStringLiteral("衬衫"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("执行完毕。请到主界面刷新查看。")));
}

// A refused edit exits 1. When there is nothing to edit, because the shop is unknown or no row
// matches --ids, the run exits 3.
TEST_F(CmdEditTest, RefusalsAndMissingTargets)
{
    // 减 100 would make item b's price negative: refused, nothing changed, status 1.
    CliResult r = cli({"edit", "price", "--shop", kShop, "--op", "减", "--value", "30"});
    // With 30 off, item b's 20 would become −10. Item a's 99 could go to 69, yet it stays 99: one
    // refusal stops the whole run.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("负数"))) << r.out.toStdString();
    EXPECT_DOUBLE_EQ(row(m_a).value("price").toDouble(), 99);

    r = cli({"edit", "title", "--shop", "nosuchshop", "--action", "digits"});
    EXPECT_EQ(r.code, 3);
    // Row 999999 is not in the shop, so nothing is left to edit.
    r = cli({"edit", "title", "--shop", kShop, "--ids", "999999", "--action", "digits"});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("当前没有可编辑的宝贝!")));
}
