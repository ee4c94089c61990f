/*
 * Tests the record layer: the platform code derived from a shop type, the two forms of time-based
 * shop id, and ShopStore's create, find and list. It also covers the generic appendRow and
 * updateRow helpers, ItemStore's reads and the per-shop folders. Each database test first makes a
 * ProgramFolder, whose data and Log subfolders do not exist at the start, and then works on
 * App::db(). Shops and items are linked only by the ShopID text, so item counts and item lists
 * follow that column.
 */
#include "ProgramFolder.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <gtest/gtest.h>

TEST(Records, PlatformCodeFollowsTheShopTypeRanges)
{
    const struct {
        int shopType;
        int platform;
    } cases[] = {
        {0, 0}, {5, 0}, {6, 0}, {20, 0}, {21, 21}, {22, 0}, {199, 0}, {200, 1}, {250, 1}, {299, 1},
        {300, 2}, {302, 2}, {399, 2}, {400, 4}, {499, 4}, {500, 0}, {-1, 0},
    };
    // The ranges traced: 21 alone maps to 21, 200–299 to 1, 300–399 to 2 and 400–499 to 4.
    // Everything else gives 0, including the neighbours 20, 22 and 500, and also -1.
    for (const auto &c : cases)
        EXPECT_EQ(App::platformCode(c.shopType), c.platform) << "ShopType " << c.shopType;
}

TEST(Records, ShopKeysAreTheCreationTimeInTwoForms)
{
    // 45 ms prints as the three digits "045". The Seconds form drops them, and shopNameTime gives
    // the same text as the Seconds form.
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    EXPECT_EQ(App::newShopId(App::ShopIdForm::WithMilliseconds, t), QStringLiteral("20240305070809045"));
    EXPECT_EQ(App::newShopId(App::ShopIdForm::Seconds, t), QStringLiteral("20240305070809"));
    EXPECT_EQ(App::shopNameTime(t), QStringLiteral("20240305070809"));
}

TEST(Records, NewShopRowAndItsFoldersAppearWhenFirstNeeded)
{
    ProgramFolder folder;
    EXPECT_FALSE(folder.exists(QStringLiteral("data")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Log")));

    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    App::NewShop spec;
    // The single quotes in the name and URL check that text values come back from the store
    // unchanged.
    spec.ShopName = QStringLiteral("O'Neil");
    spec.ShopType = 302;
    spec.ShopClass = 6;
    spec.ShopURL = QStringLiteral("https://shop.example/?a='1'");
    // No idForm is set, so the default gives the millisecond form, and creating the shop makes
    // both data/<id> and Log/<id>.
    const App::TShop shop = App::ShopStore(App::db()).create(spec, t);
    EXPECT_EQ(shop.ShopID, QStringLiteral("20240305070809045"));
    EXPECT_TRUE(folder.exists(QStringLiteral("data/20240305070809045")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Log/20240305070809045")));

    App::NewShop csv;
    csv.idForm = App::ShopIdForm::Seconds;
    csv.ShopType = 21;
    csv.ItemPicSep = 1;
    csv.createLogFolder = false;
    // One second later in the Seconds form gives …070810. createLogFolder=false skips only the Log
    // folder; the data folder is still made.
    const App::TShop imported = App::ShopStore(App::db()).create(csv, t.addSecs(1));
    EXPECT_EQ(imported.ShopID, QStringLiteral("20240305070810"));
    EXPECT_TRUE(folder.exists(QStringLiteral("data/20240305070810")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Log/20240305070810")));

    const std::optional<App::TShop> back = App::ShopStore(App::db()).find(shop.ShopID);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ShopName, QStringLiteral("O'Neil"));
    EXPECT_EQ(back->ShopURL, spec.ShopURL);
    // ShopType2 is read back as 2 for ShopType 302, the same value platformCode(302) gives.
    EXPECT_EQ(back->ShopType2, 2);
    EXPECT_EQ(back->ShopClass, 6);
    EXPECT_EQ(back->DownloadTime, t);
    EXPECT_FALSE(back->ItemPicSep);   // NULL: all pictures in one folder
    // A new shop starts with an ItemCount of 0.
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT ItemCount FROM ShopInfo WHERE id=?"), {shop.id}).toInt(), 0);
    EXPECT_TRUE(App::ShopStore(App::db()).find(imported.ShopID)->ItemPicSep);
    // An id holding a quote and SQL words matches no row, because no shop has that text as its id.
    EXPECT_FALSE(App::ShopStore(App::db()).find(QStringLiteral("' OR 1=1 --")));
}

TEST(Records, ShopsMadeWithinOneTickGetTheNextFreeId)
{
    ProgramFolder folder;
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    const struct {
        App::ShopIdForm form;
        QStringList ids;
    } cases[] = {
        {App::ShopIdForm::WithMilliseconds, {"20240305070809045", "20240305070809046", "20240305070809047"}},
        {App::ShopIdForm::Seconds, {"20240305070809", "20240305070810", "20240305070811"}},
    };
    for (const auto &c : cases) {
        App::NewShop spec;
        spec.idForm = c.form;
        QStringList made;
        for (int i = 0; i < 3; ++i)
            made << App::ShopStore(App::db()).create(spec, t).ShopID;
        EXPECT_EQ(made, c.ids);
    }
}

TEST(Records, ShopListComesInRowOrderWithItemCounts)
{
    ProgramFolder folder;
    App::Database &db = App::db();
    const QStringList ids = {QStringLiteral("300"), QStringLiteral("100"), QStringLiteral("200")};
    for (const QString &id : ids)
        App::appendRow(db, QStringLiteral("ShopInfo"), {{QStringLiteral("ShopID"), id}, {QStringLiteral("ShopType"), 200}});
    for (int n = 0; n < 3; ++n)
        App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("ShopID"), QStringLiteral("100")}});
    App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("ShopID"), QStringLiteral("300")}});
    // This item names a shop that does not exist; it must not be counted for any listed shop.
    App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("ShopID"), QStringLiteral("gone")}});

    const QList<App::TShop> list = App::ShopStore(db).list();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].ShopID, QStringLiteral("300"));
    // Counts come from ItemInfo rows per ShopID: shop 300 has 1, shop 100 has 3 and shop 200 has
    // 0.
    EXPECT_EQ(list[0].ItemCount, 1);
    EXPECT_EQ(list[1].ItemCount, 3);
    EXPECT_EQ(list[2].ItemCount, 0);
    // ShopType 200 falls in the 200–299 range, so ShopType2 is 1, and the unset name reads back as
    // a null string.
    EXPECT_EQ(list[2].ShopType2, 1);
    EXPECT_EQ(list[2].ShopName, QString());
    EXPECT_LT(list[0].id, list[1].id);
}

TEST(Records, ItemRecordsAndRowUpdates)
{
    ProgramFolder folder;
    App::Database &db = App::db();
    const qint64 id = App::appendRow(db, QStringLiteral("ItemInfo"),
                                     {{QStringLiteral("ShopID"), QStringLiteral("s")},
                                      {QStringLiteral("ItemID"), QStringLiteral("123")},
                                      {QStringLiteral("title"), QStringLiteral("标题")},
                                      {QStringLiteral("ItemURL"), QStringLiteral("  https://item.example/1  ")},
                                      {QStringLiteral("price"), 12.5},
                                      {QStringLiteral("category"), QStringLiteral("50011894")}});
    App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("ShopID"), QStringLiteral("s")}});
    // Table and column names are matched without regard to case, and the return value is the
    // number of rows changed, here 1.
    EXPECT_EQ(App::updateRow(db, QStringLiteral("iteminfo"), id, {{QStringLiteral("PRICE"), 9.9}}), 1);

    const QList<App::TItem> items = App::ItemStore(db).itemsOfShop(QStringLiteral("s"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, id);
    EXPECT_EQ(items[0].ItemID, QStringLiteral("123"));
    EXPECT_EQ(items[0].ItemName, QStringLiteral("标题"));
    // Stored columns map onto differently named fields: title to ItemName, category text to the
    // integer Cid, and ItemURL with its surrounding spaces trimmed.
    EXPECT_EQ(items[0].ItemURL, QStringLiteral("https://item.example/1"));
    EXPECT_DOUBLE_EQ(items[0].Price, 9.9);
    EXPECT_EQ(items[0].Cid, 50011894);
    // An imported item: everything empty or 0.
    EXPECT_EQ(items[1].ItemID, QString());
    EXPECT_EQ(items[1].ItemURL, QString());
    EXPECT_EQ(items[1].Cid, 0);
    EXPECT_EQ(App::ItemStore(db).countOfShop(QStringLiteral("s")), 2);
}

TEST(Records, AppendedRowsKeepTheirOwnColumnsAsColumnSetsAndConnectionsChange)
{
    // The insert statement is reused between rows: it must follow every
    // change of column set and of connection, including a connection made
    // where a closed one stood.
    const auto rowOf = [](App::Database &db, qint64 id) {
        // Reads the three columns as text, so the price 9.5 comes back as "9.5" and a column never
        // written comes back as an empty string.
        App::Query q(db, QStringLiteral("SELECT title, price, shangjiabianma FROM ItemInfo WHERE id=?"), {id});
        EXPECT_TRUE(q.next());
        return QStringList{q.text(0), q.text(1), q.text(2)};
    };
    // Each round makes a new folder and a new connection, so the second round runs on a connection
    // opened where the first one was closed.
    for (int round = 0; round < 2; ++round) {
        ProgramFolder folder;
        App::Database &db = App::db();
        const QVariantMap a{{QStringLiteral("ShopID"), QStringLiteral("S")}, {QStringLiteral("title"), QStringLiteral("甲")},
                            {QStringLiteral("price"), 9.5}};
        const QVariantMap b{{QStringLiteral("ShopID"), QStringLiteral("S")}, {QStringLiteral("title"), QStringLiteral("乙")},
                            {QStringLiteral("shangjiabianma"), QStringLiteral("00123")}};
        const qint64 ida = App::appendRow(db, QStringLiteral("ItemInfo"), a);
        const qint64 idb = App::appendRow(db, QStringLiteral("ItemInfo"), b);
        // Same columns as the first row but a differently cased table name; the row must still
        // land in ItemInfo with the same values.
        const qint64 ida2 = App::appendRow(db, QStringLiteral("itemINFO"), a);
        EXPECT_EQ(rowOf(db, ida), (QStringList{QStringLiteral("甲"), QStringLiteral("9.5"), QString()}));
        // Row b never set price, so no column of row a may leak into it, and "00123" keeps its
        // leading zeros.
        EXPECT_EQ(rowOf(db, idb), (QStringList{QStringLiteral("乙"), QString(), QStringLiteral("00123")}));
        EXPECT_EQ(rowOf(db, ida2), rowOf(db, ida));
        EXPECT_EQ(App::ItemStore(db).countOfShop(QStringLiteral("S")), 3);
    }
}

TEST(Records, ShopFoldersAreMadeOnceByTheNewShop)
{
    ProgramFolder folder;
    const App::TShop shop = App::ShopStore(App::db()).create(App::NewShop{});
    // The job takes the folders the new shop got; naming them creates nothing.
    EXPECT_TRUE(QFileInfo(App::shopDataDir(shop.ShopID)).isDir());
    EXPECT_TRUE(QFileInfo(App::shopLogDir(shop.ShopID)).isDir());
    // Both ensure functions return the same path the plain name functions give for a shop that
    // already has its folders.
    EXPECT_EQ(App::shopDataDir(shop.ShopID), App::ensureShopDataDir(shop.ShopID));
    EXPECT_EQ(App::shopLogDir(shop.ShopID), App::ensureShopLogDir(shop.ShopID));
    // For an unknown id, naming the folders creates nothing on disk.
    EXPECT_FALSE(QFileInfo::exists(App::shopDataDir(QStringLiteral("nobody"))));
    EXPECT_FALSE(QFileInfo::exists(App::shopLogDir(QStringLiteral("nobody"))));
}
