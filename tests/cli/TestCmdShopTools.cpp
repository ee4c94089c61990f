// `karvelo-cli compare-shops`, `merge-shops` and `delete-shops` in-process on
// a program folder with a real database.
#include "RunCli.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"

#include <gtest/gtest.h>

namespace {

// Three shops with rising creation times; OLD holds items 1 and 2, NEW holds 2 and 3, and EMPTY
// holds none. Item 2 is in both, so a comparison finds one new item and one gone.
class CmdShopToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creation time orders the shops; compare needs its second shop to be the later one.
        ShopData::addShop("OLD", QStringLiteral("旧"), 0, {{"CreateTime", QDateTime(QDate(2024, 1, 1), QTime(8, 0))}});
        ShopData::addShop("NEW", QStringLiteral("新"), 0, {{"CreateTime", QDateTime(QDate(2024, 3, 1), QTime(8, 0))}});
        ShopData::addShop("EMPTY", QStringLiteral("空"), 0, {{"CreateTime", QDateTime(QDate(2024, 4, 1), QTime(8, 0))}});
        for (const char *id : {"1", "2"})
            ShopData::addItem("OLD", QStringLiteral("旧%1").arg(id), 1, {{"ItemID", id}, {"ItemURL", QStringLiteral("u%1").arg(id)}});
        for (const char *id : {"2", "3"})
            ShopData::addItem("NEW", QStringLiteral("新%1").arg(id), 1, {{"ItemID", id}, {"ItemURL", QStringLiteral("u%1").arg(id)}});
    }
    CliResult cli(const QStringList &args) { return runCli(QStringList{"--program-dir", m_folder.path()} + args); }

    ProgramFolder m_folder;
};

} // namespace

TEST_F(CmdShopToolsTest, HelpAndUsage)
{
    // Each command with the flags its help must list; the bare command must exit 2.
    const struct {
        const char *name;
        QStringList flags;
    } cases[] = {{"compare-shops", {"--first", "--second", "--only-urls"}},
                 {"merge-shops", {"--shops", "--down"}},
                 {"delete-shops", {"--shops"}}};
    for (const auto &c : cases) {
        const CliResult h = cli({c.name, "--help"});
        EXPECT_EQ(h.code, 0) << c.name;
        for (const QString &flag : c.flags)
            EXPECT_TRUE(h.out.contains(flag)) << c.name << ' ' << flag.toStdString();
        EXPECT_EQ(cli({c.name}).code, 2) << c.name;
    }
}

TEST_F(CmdShopToolsTest, CompareListsNewAndGoneItems)
{
    const CliResult r = cli({"compare-shops", "--first", "OLD", "--second", "NEW"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Items are matched across the shops, so the shared u2 is listed nowhere; u3 is reported new
    // and u1 gone, each as url=title.
    EXPECT_EQ(r.out, QStringLiteral("新上架的宝贝：\nu3=新3\n已经下架的宝贝：\nu1=旧1\n"
                                    "执行完毕，共检测2条数据，新增1条，下架1条.\n"));
    // With --only-urls the URL stands alone on its line, without the title.
    EXPECT_TRUE(cli({"compare-shops", "--first", "OLD", "--second", "NEW", "--only-urls"}).out.contains("\nu3\n"));
    // The later shop must be later, and neither may be empty.
    EXPECT_EQ(cli({"compare-shops", "--first", "NEW", "--second", "OLD"}).code, 3);
    const CliResult empty = cli({"compare-shops", "--first", "OLD", "--second", "EMPTY"});
    EXPECT_EQ(empty.code, 3);
    EXPECT_TRUE(empty.err.contains(QStringLiteral("所选的店铺有宝贝数量为0的，不能进行对比.")));
}

TEST_F(CmdShopToolsTest, MergeDownwardAndDelete)
{
    // A single shop or an unknown one is refused with 3, and OLD is untouched.
    EXPECT_EQ(cli({"merge-shops", "--shops", "OLD"}).code, 3);
    EXPECT_EQ(cli({"merge-shops", "--shops", "OLD,NOPE"}).code, 3);
    EXPECT_EQ(ShopData::shopRows("OLD"), 1);

    // Given in any order, the shops are taken as the list orders them: down into NEW.
    const CliResult m = cli({"merge-shops", "--shops", "NEW,OLD", "--down"});
    EXPECT_EQ(m.code, 0) << m.err.toStdString();
    // OLD's shop row is gone and NEW holds all four items, so the item both shops share is kept
    // twice.
    EXPECT_EQ(ShopData::shopRows("OLD"), 0);
    EXPECT_EQ(ShopData::itemRows("NEW"), 4);

    const CliResult d = cli({"delete-shops", "--shops", "NEW,EMPTY"});
    EXPECT_EQ(d.code, 0) << d.err.toStdString();
    EXPECT_TRUE(d.out.endsWith(QStringLiteral("执行完成.\n")));
    // NEW's shop and item rows and EMPTY's shop row are all removed.
    EXPECT_EQ(ShopData::shopRows("NEW") + ShopData::itemRows("NEW") + ShopData::shopRows("EMPTY"), 0);
}

TEST_F(CmdShopToolsTest, AMergedShopExportsThePicturesWhereTheyStayed)
{
    // Each shop's item with its pictures in its own folder, as a download leaves them.
    const auto withPictures = [this](const QString &shop, const QString &id) {
        const QString dir = QStringLiteral("data/%1/").arg(shop);
        for (const QString &name : {id + ".jpg", id + "_1.jpg"})
            m_folder.write(dir + name, QByteArray("\xff\xd8\xff\xe0 jpeg of ") + name.toUtf8());
        ShopData::addItem(shop, QStringLiteral("图%1").arg(id), 1,
                          {{"ItemID", "P" + id},
                           {"LocalPic", QStringLiteral("data\\%1\\%2.jpg").arg(shop, id)},
                           {"PicList", id + "_1.jpg;"}});
    };
    withPictures("OLD", "71");
    withPictures("NEW", "72");
    // Without --down the shops merge into the first listed, OLD, so NEW's row goes.
    ASSERT_EQ(cli({"merge-shops", "--shops", "OLD,NEW"}).code, 0);
    ASSERT_EQ(ShopData::shopRows("NEW"), 0);

    const QString out = m_folder.file("pkg/merged.csv");
    const CliResult e = cli({"export", "--shop", "OLD", "--out", out});
    EXPECT_EQ(e.code, 0) << e.out.toStdString() << e.err.toStdString();
    // Both items' pictures (one gallery picture each) are in the package, none moved or left behind.
    EXPECT_EQ(QDir(m_folder.file("pkg/merged")).entryList({"*.tbi"}, QDir::Files).size(), 2) << e.out.toStdString();
    // NEW's gallery picture stays in NEW's folder after the merge, and export still finds it
    // there.
    EXPECT_TRUE(m_folder.exists("data/NEW/72_1.jpg"));
}
