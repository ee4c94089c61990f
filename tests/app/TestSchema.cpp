#include "ProgramFolder.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/Schema.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <algorithm>
#include <gtest/gtest.h>

using App::Database;

namespace {

// Every table's definition and columns, to compare two states of a file.
QStringList schemaOf(Database &db)
{
    QStringList out;
    // Ordering by name makes the list independent of the order objects were created in, so two
    // files built by different paths compare equal.
    App::Query q(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    while (q.next())
        out << q.text(0) + QLatin1Char(' ') + q.text(1) + QLatin1Char(' ') + q.text(2);
    for (const QString &t : db.tables()) {
        // Each column's declared type is listed as well, so a column added with a different type
        // makes the two lists differ.
        App::Query c(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {t});
        while (c.next())
            out << t + QLatin1Char('.') + c.text(0) + QLatin1Char(' ') + c.text(1);
    }
    return out;
}

} // namespace

// Migrations numbered after the list that older releases ran unnumbered.
static int laterMigrations()
{
    // The unnumbered statements are the first entries of migrations(), so the difference is the
    // count of migrations numbered after them.
    return int(App::Schema::migrations().size() - App::Schema::upgradeStatements().size());
}

TEST(Schema, FreshFileHoldsEveryTableAndEveryItemColumn)
{
    Database db;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qzData.dat"));
    // The tests work on a copy so that the shipped file itself is never opened for writing.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), path));
    ASSERT_TRUE(db.open(path));
    for (const QString &t : App::Schema::tableNames())
        EXPECT_TRUE(db.hasTable(t)) << t.toStdString();

    const QStringList item = {
        "id", "ShopID", "ItemID", "ServerItemID", "OwnerID", "title", "price", "quantity", "category", "CatPathStr",
        "shopCategoryId", "description", "WirelessDesc", "SellingDesc", "properties", "propertiesStr",
        "SellProperties", "SellpropertiesStr", "SellProperties_Name", "SellProperties_Pic",
        "SellProperties_Price_Qty", "SellProperties_Price_Qty_Text", "User_Input_ID", "User_Input_Value",
        "input_custom_cpv", "cpv_memo", "food_Properties", "SizeInfo", "PicList", "LocalPic", "pictURL", "ItemURL",
        "isMovePic", "stuffStatus", "prov", "City", "auctionType", "increment", "Duration", "shippingOption",
        "OrdinaryPostFee", "EmsPostFee", "FastPostFee", "postageID", "postage_id", "haveInvoice", "haveGuarantee",
        "approveStatus", "shopWindow", "startDate", "lastModified", "options", "paymentOption", "secureTradeAgree",
        "autoRepost", "story", "bulkPrice", "bulkSaleQuantity", "Ali_PriceRange", "Ali_Unit", "Ali_PriceUnit",
        "shangjiabianma", "upload_fail_msg", "picture_status", "auction_point", "video", "auto_fill", "num_id",
        "local_cid", "navigation_type", "syncStatus", "is_lighting_consigment", "is_xinpin", "buyareatype",
        "global_stock_type", "global_stock_country", "sub_stock_type", "item_size", "item_weight", "sell_promise",
        "custom_design_flag", "barcode", "sku_barcode", "newprepay", "qualification", "add_qualification",
        "o2o_bind_service"};
    QStringList have = db.columns(QStringLiteral("ItemInfo"));
    for (const QString &c : item)
        EXPECT_TRUE(have.contains(c)) << c.toStdString();
    // Together with the contains checks, equal sizes mean ItemInfo has exactly these columns, in
    // any order.
    EXPECT_EQ(have.size(), item.size());

    const QStringList shop = {"id", "ShopID", "ServerShopID", "ShopName", "ShopURL", "ShopClass", "ShopType",
                              "IMUrl", "ItemCount", "CreateTime", "ItemPicSep"};
    // ShopInfo is compared as a list, so its column order must match as well.
    EXPECT_EQ(db.columns(QStringLiteral("ShopInfo")), shop);
    EXPECT_EQ(db.columns(QStringLiteral("property_name_web")),
              QStringList({"cid", "pid", "pname", "pcid", "topcid", "porder", "shopType"}));
    EXPECT_EQ(db.columns(QStringLiteral("property2013_prop_name")).size(), 16);

    // The item list of a shop is found through an index, not a table scan.
    App::Query plan(db, QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM ItemInfo WHERE ShopID=?"), {QStringLiteral("x")});
    ASSERT_TRUE(plan.next());
    // EXPLAIN QUERY PLAN reports in its detail column the index a lookup uses.
    EXPECT_TRUE(plan.text(QStringLiteral("detail")).contains(QStringLiteral("idx_ItemInfo_ShopID")));
}

TEST(Schema, UpgradeBringsAnOlderFileUpToDateAndChangesNothingTheSecondTime)
{
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(older));
    Database db;
    ASSERT_TRUE(db.open(older));
    // The base file lacks columns that only the upgrade adds.
    EXPECT_FALSE(db.columns(QStringLiteral("ItemInfo")).contains(QStringLiteral("shangjiabianma")));
    EXPECT_FALSE(db.columns(QStringLiteral("ShopInfo")).contains(QStringLiteral("ItemPicSep")));
    // Rows written by the older release survive the upgrade.
    App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("old item")}});

    // 51 ADD COLUMN statements take effect; the three "Alter COLUMN" do not;
    // every later migration does.
    EXPECT_EQ(App::Schema::upgradeStatements().size(), 54);
    // From the base file: 51 of the 54 unnumbered statements count, plus every later migration.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), 51 + laterMigrations());
    const QStringList once = schemaOf(db);

    Database fresh;
    const QString freshPath = dir.filePath(QStringLiteral("fresh.dat"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), freshPath));
    ASSERT_TRUE(fresh.open(freshPath));
    // After the upgrade, tables, indexes, columns and types must match the shipped file exactly.
    EXPECT_EQ(once, schemaOf(fresh)) << "an upgraded older file and the shipped file differ";

    // A second run finds every migration recorded and changes nothing.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), 0);
    EXPECT_EQ(schemaOf(db), once);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT title FROM ItemInfo")).toString(), QStringLiteral("old item"));

    // The added long-text columns keep text as text.
    App::appendRow(db, QStringLiteral("ItemInfo"),
                   {{QStringLiteral("shangjiabianma"), QStringLiteral("00123")},
                    {QStringLiteral("food_Properties"), QStringLiteral("1e5")}});
    App::Query q(db, QStringLiteral("SELECT * FROM ItemInfo WHERE id=?"), {db.lastInsertId()});
    ASSERT_TRUE(q.next());
    // Text columns keep "00123" and "1e5" as written; a numeric column would store them as numbers
    // and lose the leading zeros.
    EXPECT_EQ(q.text(QStringLiteral("shangjiabianma")), QStringLiteral("00123"));
    EXPECT_EQ(q.text(QStringLiteral("food_Properties")), QStringLiteral("1e5"));
}

TEST(Schema, UpgradeOnAClosedConnectionDoesNothing)
{
    Database db;
    // A database that was never opened has nothing to upgrade, and the call returns 0 instead of
    // failing.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), 0);
}

namespace {

int userVersion(Database &db) { return db.scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

} // namespace

TEST(Schema, MigrationsAreNumberedInTheFile)
{
    QTemporaryDir dir;
    Database fresh;
    const QString freshPath = dir.filePath(QStringLiteral("fresh.dat"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), freshPath));
    ASSERT_TRUE(fresh.open(freshPath));
    // The shipped file is stamped with the full migration count, so opening it runs no migration.
    EXPECT_EQ(userVersion(fresh), App::Schema::migrations().size());
    EXPECT_EQ(App::Schema::migrations().mid(0, 54), App::Schema::upgradeStatements());
}

TEST(Schema, AFileUpgradedByTheUnnumberedListUpgradesInPlaceWithNoRowLost)
{
    // The layout every installed copy has today: base tables, then each upgrade
    // statement run with its failures ignored, and no migration number.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("today.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    Database db;
    ASSERT_TRUE(db.open(path));
    for (const QString &s : App::Schema::upgradeStatements())
        db.tryExec(s);
    // user_version 0 marks a file with no migration number, the case UpgradeSchema must recognise
    // from the layout alone.
    ASSERT_EQ(userVersion(db), 0);
    const QStringList before = schemaOf(db);
    const qint64 shop = App::appendRow(db, QStringLiteral("ShopInfo"),
                                       {{QStringLiteral("ShopID"), QStringLiteral("s1")}, {QStringLiteral("ItemPicSep"), 1}});
    for (int i = 0; i < 5; ++i)
        App::appendRow(db, QStringLiteral("ItemInfo"),
                       {{QStringLiteral("ShopID"), QStringLiteral("s1")},
                        {QStringLiteral("title"), QStringLiteral("宝贝%1").arg(i)},
                        {QStringLiteral("shangjiabianma"), QStringLiteral("0012%1").arg(i)}});
    // Property tables an old file may lack must not stop the upgrade.
    db.exec(QStringLiteral("DROP TABLE property_value_web"));

    // Only the migrations after the unnumbered list change anything.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), laterMigrations());
    EXPECT_EQ(userVersion(db), App::Schema::migrations().size());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE ShopID='s1'")).toInt(), 5);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT shangjiabianma FROM ItemInfo WHERE title='宝贝3'")).toString(),
              QStringLiteral("00123"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ItemPicSep FROM ShopInfo WHERE id=?"), {shop}).toInt(), 1);
    QStringList expected = before;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const QString &l) { return l.contains(QLatin1String("property_value_web")); }),
                   expected.end());
    QStringList after = schemaOf(db);
    // Moves to the end every line for an object the later migrations add; at least two such lines
    // must exist.
    const auto added = std::remove_if(after.begin(), after.end(), [](const QString &l) {
        return l.contains(QLatin1String("ItemPicMissing")) || l.contains(QLatin1String("DownloadRun"))
            || l.contains(QLatin1String("ItemInfo_ItemID")) || l.contains(QLatin1String("ItemInfo_ItemURL"))
            || l.contains(QLatin1String("ItemInfo_List"));
    });
    EXPECT_GE(std::distance(added, after.end()), 2);
    after.erase(added, after.end());
    // Apart from those additions the schema is the same as before, and the dropped property table
    // stays dropped.
    EXPECT_EQ(after, expected);
}

TEST(Schema, AFailingMigrationStopsWithAClearMessageAndLosesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("older.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    Database db;
    ASSERT_TRUE(db.open(path));
    App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("old item")}});

    const struct {
        const char *name;
        QString setUp;      // makes a migration fail
        QString tearDown;
        QString engineText;
        int doneBefore;     // the migrations that went through before it
    } cases[] = {
        {"read-only file", QStringLiteral("PRAGMA query_only=1"), QStringLiteral("PRAGMA query_only=0"),
         QStringLiteral("readonly"), 0},
        // The first item column (migration 14) cannot be added to a view.
        {"item table not a table", QStringLiteral("ALTER TABLE ItemInfo RENAME TO ItemInfoOld;"
                                                  "CREATE VIEW ItemInfo AS SELECT * FROM ItemInfoOld"),
         QStringLiteral("DROP VIEW ItemInfo;ALTER TABLE ItemInfoOld RENAME TO ItemInfo"), QStringLiteral("view"), 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each setUp makes one migration fail; tearDown removes the cause before the checks below.
        db.exec(c.setUp);
        try {
            App::Schema::UpgradeSchema(db);
            // Reached only if the upgrade returned normally, which counts as a failure of the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const App::Schema::UpgradeError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据库升级失败："))) << e.what();
            EXPECT_TRUE(e.message().contains(c.engineText, Qt::CaseInsensitive)) << e.what();
        }
        db.exec(c.tearDown);
        // The failed migration's transaction has been rolled back, so user_version shows only the
        // migrations completed before it: 0 for the read-only file and 13 for the view.
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(userVersion(db), c.doneBefore);
        // postage_id comes from a migration after the failing one, so it must be absent in both
        // cases.
        EXPECT_FALSE(db.columns(QStringLiteral("ItemInfo")).contains(QStringLiteral("postage_id")));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT title FROM ItemInfo")).toString(), QStringLiteral("old item"));
    }
    // Once the cause is gone the same file upgrades the rest.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), 41 + laterMigrations());
    EXPECT_EQ(userVersion(db), App::Schema::migrations().size());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT title FROM ItemInfo")).toString(), QStringLiteral("old item"));
}

TEST(Schema, TheAddressLookUpGoesThroughItsIndex)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("older.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    Database db;
    ASSERT_TRUE(db.open(path));
    App::Schema::UpgradeSchema(db);
    // The repeat filter's question by address (ItemIdLookup::containsUrl).
    App::Query plan(db, QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM ItemInfo WHERE ItemURL = ? AND id <= ? LIMIT 1"),
                    {QStringLiteral("http://www.kongfz.com/item/1"), 10});
    ASSERT_TRUE(plan.next());
    // Column 3 of the EXPLAIN QUERY PLAN output is the detail text that names the index.
    EXPECT_TRUE(plan.text(3).contains(QLatin1String("ItemInfo_ItemURL"))) << plan.text(3).toStdString();
}

TEST(Schema, TheItemIdIndexIsBuiltOnceAndOutlivesReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("older.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    const QString lookup = QStringLiteral("EXPLAIN QUERY PLAN SELECT ItemID FROM ItemInfo WHERE ItemID = ? COLLATE NOCASE");
    {
        Database db;
        ASSERT_TRUE(db.open(path));
        App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("ItemID"), QStringLiteral("600123")}});
        QStringList said;
        // The callback receives each progress text; the first announces the backup and the last
        // the upgrade.
        App::Schema::UpgradeSchema(db, [&](const QString &what, int) { said << what; });
        EXPECT_TRUE(said.value(0).startsWith(QStringLiteral("正在备份数据库")));
        EXPECT_TRUE(said.last().startsWith(QStringLiteral("正在升级数据库")));
        // Run again on the same connection, the upgrade finds nothing left to do.
        EXPECT_EQ(App::Schema::UpgradeSchema(db), 0);
    }
    Database db;
    ASSERT_TRUE(db.open(path));
    // Exactly one index of that name exists after the reopen, so the upgrade built it once and did
    // not duplicate it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='ItemInfo_ItemID'")).toInt(), 1);
    App::Query plan(db, lookup, {QStringLiteral("600123")});
    ASSERT_TRUE(plan.next());
    // The NOCASE lookup on ItemID uses that index after the file is reopened.
    EXPECT_TRUE(plan.text(3).contains(QLatin1String("ItemInfo_ItemID"))) << plan.text(3).toStdString();
    // A third run on the reopened file finds nothing left to do.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), 0);
}

namespace {

// A file of `rows` items of about 4.5 KB each (more than half an 8 KB page),
// with 8 KB pages as older files have.
void smallPagedFile(const QString &path, int rows)
{
    ASSERT_TRUE(App::Schema::createDatabaseFile(path));
    Database db;
    ASSERT_TRUE(db.open(path));
    // The page size of a WAL file cannot change, so the journal is switched to DELETE first.
    // VACUUM then rewrites the file with 8 KB pages, and WAL is turned back on afterwards.
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    db.exec(QStringLiteral("PRAGMA page_size=8192"));
    db.exec(QStringLiteral("VACUUM"));
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // All rows go in one transaction, so the file is written in a single commit.
    App::Transaction tx(db);
    for (int i = 0; i < rows; ++i)
        App::appendRow(db, QStringLiteral("ItemInfo"),
                       {{QStringLiteral("ShopID"), QStringLiteral("S1")}, {QStringLiteral("ItemID"), QString::number(600000 + i)},
                        {QStringLiteral("description"), QStringLiteral("<p>纯棉面料柔软亲肤%1</p>").arg(i).repeated(140)}});
    tx.commit();
}

qint64 fileBytes(Database &db)
{
    // The size of the main file as pages times page size, not counting any WAL file.
    return db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() * db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
}

QString contentOf(Database &db)
{
    // A fingerprint of the items: the row count, the total description length and every ItemID in
    // one string, so a lost or changed row alters it.
    return db.scalar(QStringLiteral("SELECT count(*) || ':' || sum(length(description)) || ':' || group_concat(ItemID) "
                                    "FROM ItemInfo")).toString();
}

} // namespace

TEST(Schema, AFileWithSmallPagesIsRebuiltOnceWithLargerOnesKeepingEveryRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.dat"));
    smallPagedFile(path, 1500);
    Database db;
    ASSERT_TRUE(db.open(path));
    ASSERT_EQ(db.scalar(QStringLiteral("PRAGMA page_size")).toInt(), 8192);
    const QString content = contentOf(db);
    const qint64 before = fileBytes(db);

    int reports = 0;
    const auto r = App::Schema::enlargePages(db, [&](const QString &, int) { ++reports; });
    EXPECT_EQ(r.outcome, App::Schema::PageSizeChange::Outcome::Done) << r.message.toStdString();
    // The progress callback must be called at least once.
    EXPECT_GE(reports, 1);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA page_size")).toInt(), App::Schema::kPageSize);
    // The rebuild leaves the file back in WAL mode.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(contentOf(db), content);
    // A row of more than half a page no longer leaves the rest of its page empty.
    EXPECT_LT(fileBytes(db) * 4, before * 3) << fileBytes(db) << " of " << before;
    // Once the pages are kPageSize there is nothing to rebuild.
    EXPECT_EQ(App::Schema::enlargePages(db).outcome, App::Schema::PageSizeChange::Outcome::NotNeeded);

    db.close();
    ASSERT_TRUE(db.open(path));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA page_size")).toInt(), App::Schema::kPageSize);
    EXPECT_EQ(contentOf(db), content);
    // The larger pages and every row are still there after reopening, and the file passes SQLite's
    // integrity check.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST(Schema, ThePageRebuildWaitsForRoomOnTheDiskAndForTheOnlyConnection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.dat"));
    smallPagedFile(path, 20);
    Database db;
    ASSERT_TRUE(db.open(path));
    const QString content = contentOf(db);
    using Outcome = App::Schema::PageSizeChange::Outcome;

    // Room for the file once, not for the journal and the rebuilt copy as well.
    const qint64 size = fileBytes(db);
    // The third argument reports the free bytes for a path. size+1 leaves room for one copy of the
    // file but not for the journal and the rebuilt copy together.
    const auto shortOfSpace = App::Schema::enlargePages(db, {}, [&](const QString &) { return size + 1; });
    EXPECT_EQ(shortOfSpace.outcome, Outcome::ShortOfSpace);
    EXPECT_TRUE(shortOfSpace.message.startsWith(QStringLiteral("磁盘空间不足，数据库整理没有进行："))) << shortOfSpace.message.toStdString();
    EXPECT_TRUE(shortOfSpace.message.contains(QStringLiteral("数据库没有改动")));
    // neededBytes exceeds twice the file size, for the journal plus the rebuilt copy.
    EXPECT_GT(shortOfSpace.neededBytes, 2 * size);

    {
        Database other;   // karvelo-cli, say
        ASSERT_TRUE(other.open(path));
        EXPECT_EQ(contentOf(other), content);
        // While a second connection is open the rebuild is refused as Busy.
        EXPECT_EQ(App::Schema::enlargePages(db).outcome, Outcome::Busy);
    }
    for (Database *d : {&db}) {
        // After both refusals the file is untouched: still 8 KB pages, still WAL, and the same
        // rows.
        EXPECT_EQ(d->scalar(QStringLiteral("PRAGMA page_size")).toInt(), 8192);
        EXPECT_EQ(d->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(contentOf(*d), content);
    }
    // Once the other connection has closed, the same call goes through.
    EXPECT_EQ(App::Schema::enlargePages(db).outcome, Outcome::Done);
    EXPECT_EQ(contentOf(db), content);
}

TEST(Schema, BackToWalWaitsOutAReaderInRollbackModeAndNeverThrows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.dat"));
    smallPagedFile(path, 5);
    Database db;
    ASSERT_TRUE(db.open(path));
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));   // as during the rebuild

    // Another program opens the file then, in rollback mode, and reads.
    sqlite3 *other = nullptr;
    // A raw SQLite connection opened read-only in rollback mode stands for the other program.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM ItemInfo;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The busy timeout is shared by every Database; it is lowered to 100 ms so the refused switch
    // returns quickly.
    const int wait = Database::busyTimeoutMs();
    Database::setBusyTimeoutMs(100);
    // While the reader holds its transaction, the switch to WAL fails and backToWal returns false
    // instead of throwing.
    EXPECT_FALSE(App::Schema::backToWal(db));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the reader has committed and closed, the same call succeeds.
    EXPECT_TRUE(App::Schema::backToWal(db));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // Restores the shared timeout so later tests wait as long as before.
    Database::setBusyTimeoutMs(wait);
}
