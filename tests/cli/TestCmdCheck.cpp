// `karvelo-cli check` and `karvelo-cli backup` in-process.
#include "RunCli.h"
#include "export/ExportFixture.h"

#include "app/Database.h"

#include <gtest/gtest.h>
#include <thread>

using ExportTest::ProgramFolder;

// check exits 1 when rows point at a shop or item that is not there. Picture files on disk are
// looked at only with --pictures.
TEST(CheckCommand, FindsRowsWithoutTheirShopOrItemAndPicturesThatAreGone)
{
    ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    // The one picture this item lists exists on disk, so the first check counts 1 file and 0
    // missing and exits 0.
    const qint64 whole = folder.addItem(shop, {{QStringLiteral("ItemID"), QStringLiteral("1")},
                                               {QStringLiteral("PicList"), QStringLiteral("1_1.jpg;")}});
    folder.addPicture(shop, QStringLiteral("1_1.jpg"), "jpeg");
    // An item of no shop is legal; one naming a shop that is gone is not.
    App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("no shop")}});
    {
        const CliResult r = runCli({"check", "--pictures"});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("检查了 1 个图片文件，缺少 0 个。"))) << r.out.toStdString();
    }

    // The ShopID names no shop, so this row is reported with its id.
    const qint64 orphan = App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("ShopID"), QStringLiteral("20990101000000000")}});
    // A missing-picture record for item row 99999, which does not exist.
    App::db().exec(QStringLiteral("INSERT INTO ItemPicMissing (PicPath, ItemRowID, PicURL) VALUES ('/x/gone.jpg', 99999, 'u')"));
    // 2_1.jpg is never added to disk, so it is reported only under --pictures.
    const qint64 gone = folder.addItem(shop, {{QStringLiteral("ItemID"), QStringLiteral("2")},
                                              {QStringLiteral("PicList"), QStringLiteral("2_1.jpg;")}});
    const CliResult plain = runCli({"check"});
    EXPECT_EQ(plain.code, 1) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("宝贝记录的店铺不存在：id %1 ShopID 20990101000000000").arg(orphan)))
        << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("缺图记录的宝贝不存在：/x/gone.jpg (row 99999)"))) << plain.out.toStdString();
    EXPECT_FALSE(plain.out.contains(QStringLiteral("图片文件不存在"))) << "pictures are looked at only when asked";

    const CliResult pictures = runCli({"check", "--pictures"});
    EXPECT_EQ(pictures.code, 1);
    EXPECT_TRUE(pictures.out.contains(QStringLiteral("2_1.jpg (宝贝 id %1)").arg(gone))) << pictures.out.toStdString();
    // The first item's picture exists, so that item is not listed.
    EXPECT_FALSE(pictures.out.contains(QStringLiteral("(宝贝 id %1)").arg(whole))) << pictures.out.toStdString();
}

TEST(CheckCommand, BackupWritesAConsistentCopyBesideAnOpenWriter)
{
    ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    for (int n = 0; n < 50; ++n)
        folder.addItem(shop, {{QStringLiteral("ItemID"), QString::number(n)}});
    // A write under way on this connection is not in the copy; what was committed is.
    App::Transaction open(App::db());
    folder.addItem(shop, {{QStringLiteral("ItemID"), QStringLiteral("uncommitted")}});
    // The backup runs on another thread and is joined before the rollback, so it takes place while
    // the write is still under way.
    std::thread([&] {
        const CliResult r = runCli({"backup", "--out", folder.path(QStringLiteral("copy.dat"))});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }).join();
    open.rollback();
    App::Database copy;
    ASSERT_TRUE(copy.open(folder.path(QStringLiteral("copy.dat"))));
    // Only the 50 committed items are in the copy, and the copy passes SQLite's integrity check.
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT count(*) FROM ItemInfo")).toInt(), 50);
    EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // Without --out, backup is a usage fault and exits 2.
    EXPECT_EQ(runCli({"backup"}).code, 2);
    // A target named qzData.dat in the program folder is also refused with status 2.
    EXPECT_EQ(runCli({"backup", "--out", folder.path(QStringLiteral("qzData.dat"))}).code, 2);
}
