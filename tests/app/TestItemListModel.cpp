/*
 * Tests ItemListModel, which lists one shop's items with caption, price, quantity and a "有"/"无"
 * properties column, and holds a check mark for each entry. ListFixture gives each test a fresh
 * program folder and a model watched by QAbstractItemModelTester, so any break of the model
 * contract stops the test. The tests load through loadShop and then sort by header click, change
 * checks, delete, edit or refresh. They compare the results with what the database rows say, with
 * and without the list's index. The helpers read a column or the check marks as lists, and
 * pagesRead counts the pages a connection fetched, which shows whether the index or the rows were
 * read.
 */
#include "ProgramFolder.h"
#include "ShopData.h"
#include "app/ItemListModel.h"
#include "app/Schema.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <sqlite3.h>

using App::ItemListModel;
using namespace ShopData;

namespace {

const QString kShop = QStringLiteral("20240506070809123");

// Display text of one column for every row, in the model's current order.
QStringList column(const ItemListModel &m, int col)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, col).data().toString();
    return out;
}

// True for each row whose column 0 check state is Qt::Checked.
QList<bool> checks(const ItemListModel &m)
{
    QList<bool> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << (m.index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return out;
}

// Members are built in declaration order, so the folder exists before the model; the tester is
// destroyed before the model it watches.
struct ListFixture : ::testing::Test {
    ProgramFolder folder;
    ItemListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Filled in insertion order, so ids[i] belongs to the entry captioned i+1.
    QList<qint64> ids;

    // Item i has price i, so prices run 1.00 to n.00, and the model is loaded only after all n
    // rows exist.
    void addItems(int n)
    {
        addShop(kShop, QStringLiteral("店"));
        for (int i = 1; i <= n; ++i)
            ids << addItem(kShop, QStringLiteral("宝贝%1").arg(i), i);
        model.loadShop(App::db(), kShop);
    }
};

// Property texts as rows hold them, and what "属性" shows for each: only
// spaces and the control characters 9 to 13 (and NULL) count as blank.
const struct PropertyCase {
    const char *name;
    // A QVariant, so a null value and an empty string are separate cases.
    QVariant properties;
    bool shown;
} kPropertyCases[] = {
    {"null", QVariant(), false},
    {"empty", QString(), false},
    {"ids", QStringLiteral("20000:3275069;1627207:28341"), true},
    {"spaces", QStringLiteral("   "), false},
    {"tabs and line breaks", QStringLiteral(" \t\r\n\v\f "), false},
    {"ids among blanks", QStringLiteral("\r\n 20000:1 \t"), true},
    {"zero as text", QStringLiteral("0"), true},
    {"ideographic space", QStringLiteral("\u3000"), true},
    {"another control character", QStringLiteral("\x01"), true},
};

// One item per case in kPropertyCases, titled by the case's name.
void addPropertyCases(const QString &shop)
{
    addShop(shop, QStringLiteral("店"));
    // Every item has the same readable text, so only "properties" decides what each row shows.
    for (const PropertyCase &c : kPropertyCases)
        addItem(shop, QString::fromLatin1(c.name), 1,
                {{QStringLiteral("properties"), c.properties}, {QStringLiteral("propertiesStr"), QStringLiteral("品牌:无")}});
}

QString indexName() { return QString::fromLatin1(App::Schema::kListIndex); }

// Pages a connection has read from the file (or its WAL) so far.
int pagesRead(App::Database &db)
{
    // Only the current count is used; passing 0 as the reset flag lets the count build up across
    // calls.
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

} // namespace

TEST_F(ListFixture, PropertiesColumnAndItsSortAreTheSameFromTheIndexAsFromTheRows)
{
    addPropertyCases(kShop);
    QStringList shown;
    QStringList with;      // captions of the entries showing "有", in list order
    QStringList without;
    for (int i = 0; i < int(std::size(kPropertyCases)); ++i) {
        const PropertyCase &c = kPropertyCases[i];
        // Captions are "n、 name" with n counting from 1 in insertion order.
        shown << (c.shown ? QStringLiteral("有") : QStringLiteral("无"));
        (c.shown ? with : without) << QStringLiteral("%1、 %2").arg(i + 1).arg(QString::fromLatin1(c.name));
    }
    // Text order, "有" after "无"; a sort keeps the order within a kind.
    const QStringList descending = with + without;
    const QStringList ascending = without + with;

    // The second pass drops the index, so the model must give the same column and the same sort
    // from the rows alone.
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "from the list's index" : "from the rows (no index)");
        if (!indexed)
            App::db().exec(QStringLiteral("DROP INDEX [%1]").arg(indexName()));
        ItemListModel list;
        ASSERT_EQ(list.loadShop(App::db(), kShop).rows, int(std::size(kPropertyCases)));
        for (int row = 0; row < list.rowCount(); ++row)
            EXPECT_EQ(list.index(row, ItemListModel::ColProperties).data().toString(), shown.at(row))
                << kPropertyCases[row].name;
        // The first click on a column sorts descending and the second sorts ascending.
        EXPECT_EQ(list.sortByHeaderClick(ItemListModel::ColProperties), Qt::DescendingOrder);
        EXPECT_EQ(column(list, ItemListModel::ColTitle), descending);
        EXPECT_EQ(list.sortByHeaderClick(ItemListModel::ColProperties), Qt::AscendingOrder);
        EXPECT_EQ(column(list, ItemListModel::ColTitle), ascending);
    }
}

TEST_F(ListFixture, ListingAShopReadsItsIndexNotItsRows)
{
    addShop(kShop, QStringLiteral("店"));
    // 60 KB of UTF-8 a row: two pages of 32 KB each.
    const QString description(20000, QChar(0x63CF));
    {
        App::Transaction tx(App::db());
        for (int i = 0; i < 200; ++i)
            addItem(kShop, QStringLiteral("宝贝%1").arg(i), 1,
                    {{QStringLiteral("description"), description},
                     {QStringLiteral("properties"), i % 2 ? QStringLiteral("20000:1") : QStringLiteral(" ")}});
        tx.commit();
    }
    // A new connection each call starts with an empty cache, so every page it needs counts as a
    // miss.
    const auto pagesToList = [] {
        App::Database fresh;   // nothing cached yet
        EXPECT_TRUE(fresh.open(App::Database::programFile()));
        const int before = pagesRead(fresh);
        ItemListModel list;
        EXPECT_EQ(list.loadShop(fresh, kShop).rows, 200);
        EXPECT_EQ(list.index(1, ItemListModel::ColProperties).data().toString(), QStringLiteral("有"));
        EXPECT_EQ(list.index(2, ItemListModel::ColProperties).data().toString(), QStringLiteral("无"));
        return pagesRead(fresh) - before;
    };
    // With the index, 200 entries cost fewer than 20 page reads.
    EXPECT_LT(pagesToList(), 20);
    // The same listing that reads the rows reads every page of them.
    App::db().exec(QStringLiteral("DROP INDEX [%1]").arg(indexName()));
    // Without it, each of the 200 rows, spread over overflow pages, has to be read.
    EXPECT_GE(pagesToList(), 200);
}

TEST_F(ListFixture, AFileFromBeforeTheListIndexGetsItOnceAndListsTheSame)
{
    addPropertyCases(kShop);
    // A row with readable properties but no ids, which feeds anyPropertiesStr.
    addItem(kShop, QStringLiteral("只有属性名"), 1, {{QStringLiteral("propertiesStr"), QStringLiteral("材质:棉")}});
    // The file as the previous release left it.
    App::Database &db = App::db();
    // After a full upgrade, user_version equals the number of migrations.
    const int latest = int(App::Schema::migrations().size());
    db.exec(QStringLiteral("DROP INDEX [%1]").arg(indexName()));
    // Dropping the index and stepping the version back by one leaves exactly one migration to run.
    db.exec(QStringLiteral("PRAGMA user_version=%1").arg(latest - 1));
    const auto listed = [&] {
        ItemListModel list;
        const ItemListModel::LoadResult r = list.loadShop(db, kShop);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // Titles, prices, quantities, properties and the load counters, joined into strings so
        // that the listings before and after the upgrade compare in one check.
        return QStringList{column(list, ItemListModel::ColTitle).join(u'|'), column(list, ItemListModel::ColPrice).join(u'|'),
                           column(list, ItemListModel::ColQuantity).join(u'|'),
                           column(list, ItemListModel::ColProperties).join(u'|'),
                           QStringLiteral("%1 %2 %3").arg(r.rows).arg(r.anyPropertiesStr).arg(r.anyBothProperties)};
    };
    // Listing must already work on the old file, before any upgrade.
    const QStringList before = listed();

    QStringList said;
    // UpgradeSchema returns how many steps it ran and reports progress text through the callback.
    EXPECT_EQ(App::Schema::UpgradeSchema(db, [&](const QString &what, int) { said << what; }), 1);
    EXPECT_TRUE(said.contains(QStringLiteral("正在升级数据库（第 1 步，共 1 步），请稍候……"))) << said.join(u'\n').toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), latest);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?"), {indexName()})
                  .toInt(),
              1);
    EXPECT_EQ(listed(), before);
    // Once at the latest version, an upgrade runs nothing and returns 0.
    EXPECT_EQ(App::Schema::UpgradeSchema(db), 0);
}

TEST_F(ListFixture, EntriesShowCaptionPriceQuantityAndPropertiesAllChecked)
{
    // Apostrophes in shop and item names must not disturb the SQL.
    addShop(kShop, QStringLiteral("O'Neil's 店"));
    addShop(QStringLiteral("other"), QStringLiteral("别的店"));
    // An item of another shop must not be listed.
    addItem(QStringLiteral("other"), QStringLiteral("not listed"));
    addItem(kShop, QStringLiteral("O'Neil's 连衣裙"), 9,
            {{QStringLiteral("quantity"), 3}, {QStringLiteral("properties"), QStringLiteral("20000:3275069")},
             {QStringLiteral("ItemURL"), QStringLiteral("  https://item.example.com/a.htm \r\n")}});
    addItem(kShop, QStringLiteral("t恤"), 10.5, {{QStringLiteral("properties"), QStringLiteral(" \t\r\n")}});
    // A null quantity is shown as 0.
    addItem(kShop, QStringLiteral("裤子"), 0, {{QStringLiteral("quantity"), QVariant()}});

    const auto r = model.loadShop(App::db(), kShop);

    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(column(model, 0),
              (QStringList{QStringLiteral("1、 O'Neil's 连衣裙"), QStringLiteral("2、 t恤"), QStringLiteral("3、 裤子")}));
    // Prices always show two decimals.
    EXPECT_EQ(column(model, 1), (QStringList{"9.00", "10.50", "0.00"}));
    EXPECT_EQ(column(model, 2), (QStringList{"3", "1", "0"}));
    EXPECT_EQ(column(model, 3), (QStringList{QStringLiteral("有"), QStringLiteral("无"), QStringLiteral("无")}));
    // Every entry starts checked after a load.
    EXPECT_EQ(checks(model), (QList<bool>{true, true, true}));
    EXPECT_EQ(model.itemUrl(App::db(), 0), QStringLiteral("https://item.example.com/a.htm"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("宝贝名称  (支持CTRL与SHIFT键快速多选,右键,勾选)"));
}

TEST_F(ListFixture, PropertiesNoticeOnlyWhenReadablePropertiesHaveNoIds)
{
    const struct {
        const char *name;
        // Each pair is propertiesStr and properties for one row of the case's shop.
        QList<std::pair<QString, QString>> rows;   // propertiesStr, properties
        bool missing;
    } cases[] = {
        {"no properties at all", {{"", ""}, {"", ""}}, false},
        {"readable only", {{QStringLiteral("品牌:无"), ""}, {"", ""}}, true},
        {"blank ids count as none", {{QStringLiteral("品牌:无"), " \r\n"}}, true},
        {"one row has both", {{QStringLiteral("品牌:无"), ""}, {QStringLiteral("品牌:无"), "20000:1"}}, false},
        {"ids only", {{"", "20000:1"}}, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own shop key, so rows from earlier cases are not listed with it.
        const QString shop = QStringLiteral("case%1").arg(++n);
        for (const auto &[str, ids] : c.rows)
            addItem(shop, QStringLiteral("x"), 1,
                    {{QStringLiteral("propertiesStr"), str}, {QStringLiteral("properties"), ids}});
        // As the cases show, the notice is raised when some row has readable properties and no row
        // pairs them with ids; blank ids count as none.
        EXPECT_EQ(model.loadShop(App::db(), shop).propertiesMissing(), c.missing);
    }
}

TEST_F(ListFixture, CheckCommandsAndTheCheckedItemsGuard)
{
    // With nothing loaded the guard names the empty list; with entries loaded but none checked it
    // asks for a selection.
    EXPECT_EQ(model.checkedGuardMessage(), QStringLiteral("当前没有可用的宝贝，不能执行."));
    addItems(5);
    EXPECT_TRUE(model.checkedGuardMessage().isEmpty());

    model.checkNone();
    EXPECT_EQ(checks(model), (QList<bool>{false, false, false, false, false}));
    EXPECT_EQ(model.checkedGuardMessage(), QStringLiteral("请先勾选中要操作的宝贝，再重执行."));

    model.setChecked({1, 3}, true);
    EXPECT_EQ(checks(model), (QList<bool>{false, true, false, true, false}));
    model.invertChecks();
    EXPECT_EQ(checks(model), (QList<bool>{true, false, true, false, true}));
    model.setChecked({0, 1}, false);
    EXPECT_EQ(checks(model), (QList<bool>{false, false, true, false, true}));
    // IDs come back in row order, one per checked entry.
    EXPECT_EQ(model.checkedItemIds(), (QList<qint64>{ids[2], ids[4]}));
    // Reads the full rows of the checked entries from the database.
    const QList<App::TItem> checked = model.checkedItems(App::db());
    ASSERT_EQ(checked.size(), 2);
    EXPECT_EQ(checked.at(1).id, ids[4]);
    EXPECT_EQ(checked.at(1).ItemName, QStringLiteral("宝贝5"));
    EXPECT_EQ(checked.at(1).ItemURL, QStringLiteral("https://item.example.com/item.htm?id=1"));

    // A click on the box goes through setData.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    // The check role is accepted only in column 0.
    EXPECT_FALSE(model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    model.checkAll();
    EXPECT_EQ(model.checkedCount(), 5);
}

TEST_F(ListFixture, HeaderClicksSortPricesAndQuantitiesAsNumbersWithOneSharedDirection)
{
    addShop(kShop, QStringLiteral("店"));
    for (double price : {10.0, 9.0, 100.0, 9.5})
        addItem(kShop, QStringLiteral("p"), price);
    // Twelve entries, so captions reach two digits for the title sort below.
    for (int i = 0; i < 8; ++i)
        addItem(kShop, QStringLiteral("filler"), 50);
    model.loadShop(App::db(), kShop);
    // The last entry is unchecked before sorting, to see that its mark moves with it.
    model.setChecked({model.rowCount() - 1}, false);   // a mark travels with its entry
    const QString last = model.index(model.rowCount() - 1, 0).data().toString();

    EXPECT_EQ(model.sortByHeaderClick(ItemListModel::ColPrice), Qt::DescendingOrder);
    QStringList prices = column(model, 1);
    // Numeric order: as text, "9.50" would sort above "100.00".
    EXPECT_EQ(prices.mid(0, 3), (QStringList{"100.00", "50.00", "50.00"}));
    EXPECT_EQ(prices.mid(prices.size() - 3), (QStringList{"10.00", "9.50", "9.00"}));

    // The flag is shared: the next click, on another column, sorts ascending.
    EXPECT_EQ(model.sortByHeaderClick(ItemListModel::ColTitle), Qt::AscendingOrder);
    QStringList numbers;
    for (const QString &caption : column(model, 0))
        numbers << caption.section(QChar(0x3001), 0, 0);
    // Captions sort as text, so "10" and "12" come before "2" and "9" ends the list.
    EXPECT_LT(numbers.indexOf("10"), numbers.indexOf("2"));
    EXPECT_LT(numbers.indexOf("12"), numbers.indexOf("2"));
    EXPECT_EQ(numbers.last(), "9");

    // Price was last sorted descending and title ascending, so the shared direction flips on each
    // click.
    EXPECT_EQ(model.sortByHeaderClick(ItemListModel::ColPrice), Qt::DescendingOrder);
    EXPECT_EQ(model.sortByHeaderClick(ItemListModel::ColPrice), Qt::AscendingOrder);
    prices = column(model, 1);
    EXPECT_EQ(prices.mid(0, 4), (QStringList{"9.00", "9.50", "10.00", "50.00"}));
    EXPECT_EQ(prices.last(), "100.00");

    const int moved = int(column(model, 0).indexOf(last));
    EXPECT_FALSE(model.isChecked(moved));
    EXPECT_EQ(model.checkedCount(), model.rowCount() - 1);
}

TEST_F(ListFixture, QuantitiesSortAsNumbers)
{
    addShop(kShop, QStringLiteral("店"));
    for (int quantity : {10, 9, 100, 0})
        addItem(kShop, QStringLiteral("q"), 1, {{QStringLiteral("quantity"), quantity}});
    model.loadShop(App::db(), kShop);
    EXPECT_EQ(model.sortByHeaderClick(ItemListModel::ColQuantity), Qt::DescendingOrder);
    // Numeric order puts 100 above 10 and 9; text order would not.
    EXPECT_EQ(column(model, 2), (QStringList{"100", "10", "9", "0"}));
    EXPECT_EQ(model.sortByHeaderClick(ItemListModel::ColQuantity), Qt::AscendingOrder);
    EXPECT_EQ(column(model, 2), (QStringList{"0", "9", "10", "100"}));
}

TEST_F(ListFixture, DeletingCheckedItemsLeavesRowsAlreadyGoneListedAndUncounted)
{
    addItems(5);
    model.checkNone();
    // Rows 0, 1 and 3 are checked; row 1 is the item deleted through the other connection.
    model.setChecked({0, 1, 3}, true);
    // Another window deleted the second item meanwhile.
    App::Database other;
    ASSERT_TRUE(other.open(App::Database::programFile()));
    other.exec(QStringLiteral("DELETE FROM ItemInfo WHERE id=?"), {ids[1]});

    QString error;
    // Only the two rows actually removed are counted.
    EXPECT_EQ(model.deleteCheckedItems(App::db(), &error), 2);
    EXPECT_TRUE(error.isEmpty());
    // The entry whose row is already gone stays listed and checked, and the remaining captions
    // keep their numbers.
    EXPECT_EQ(column(model, 0), (QStringList{QStringLiteral("2、 宝贝2"), QStringLiteral("3、 宝贝3"),
                                             QStringLiteral("5、 宝贝5")}));
    // Of five rows, one went through the other connection and two through the model.
    EXPECT_EQ(itemRows(kShop), 2);
    EXPECT_EQ(model.checkedItemIds(), (QList<qint64>{ids[1]}));
}

TEST_F(ListFixture, DeletingCheckedItemsIsAllOrNothing)
{
    addItems(4);
    // The trigger aborts any delete of the third item, and every item is still checked from the
    // load.
    App::db().exec(QStringLiteral("CREATE TRIGGER keep_third BEFORE DELETE ON ItemInfo WHEN old.id=%1 "
                                  "BEGIN SELECT RAISE(ABORT, 'locked'); END")
                       .arg(ids[2]));
    QString error;
    // One failure cancels the whole batch: -1 comes back with the trigger's message, and both the
    // list and the table still hold 4 rows.
    EXPECT_EQ(model.deleteCheckedItems(App::db(), &error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("locked")));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(itemRows(kShop), 4);
}

TEST_F(ListFixture, ManyScatteredDeletionsKeepTheRestInOrder)
{
    addItems(300);
    model.checkNone();
    // Rows 0, 3, …, 297: 100 rows spread over the list.
    QList<int> every3rd;
    for (int r = 0; r < 300; r += 3)
        every3rd << r;
    model.setChecked(every3rd, true);
    EXPECT_EQ(model.deleteCheckedItems(App::db()), 100);
    ASSERT_EQ(model.rowCount(), 200);
    // Row 0 was deleted, so row 1 moves up first; row 299 was not checked and ends the list.
    EXPECT_EQ(model.itemId(0), ids[1]);
    EXPECT_EQ(model.itemId(199), ids[299]);
    EXPECT_EQ(itemRows(kShop), 200);
}

TEST_F(ListFixture, SingleItemPriceAndMerchantCodeAreStored)
{
    addItems(2);
    // Only row 1 changes; row 0 keeps its 1.00.
    model.setPrice(App::db(), 1, 12.5);
    model.setMerchantCode(App::db(), 1, QStringLiteral("00123"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("12.50"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("1.00"));
    App::Query q(App::db(), QStringLiteral("SELECT price, shangjiabianma FROM ItemInfo WHERE id=?"), {ids[1]});
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.toDouble(0), 12.5);
    // The merchant code stays text, with its leading zeros.
    EXPECT_EQ(q.text(1), QStringLiteral("00123"));
}

TEST_F(ListFixture, ShopKeysWithApostrophesList)
{
    const QString key = QStringLiteral("2024'01");
    // No addShop call here; the items are listed by the key alone.
    addItem(key, QStringLiteral("a"));
    addItem(key, QStringLiteral("b"));
    EXPECT_EQ(model.loadShop(App::db(), key).rows, 2);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ListFixture, RefreshShowsEditedRowsAndKeepsMarksOrderAndNumbers)
{
    addItems(4);
    // Rows are 宝贝4 to 宝贝1 after this click.
    model.sortByHeaderClick(ItemListModel::ColPrice);   // descending: 宝贝4 .. 宝贝1
    model.checkNone();
    model.setChecked({1, 3}, true);                      // 宝贝3 and 宝贝1
    // A batch edit elsewhere: new titles and prices, one row gone, one row new.
    App::db().exec(QStringLiteral("UPDATE ItemInfo SET title='新'||title, price=price*10"));
    // ids[2] is 宝贝3, listed first after 宝贝4's row is deleted below.
    App::db().exec(QStringLiteral("UPDATE ItemInfo SET quantity=7, properties='1:2' WHERE id=?"), {ids[2]});
    App::db().exec(QStringLiteral("DELETE FROM ItemInfo WHERE id=?"), {ids[3]});
    const qint64 added = addItem(kShop, QStringLiteral("新到的"), 2.5);

    // Surviving entries keep their order, marks and caption numbers; the deleted one goes and the
    // new item is appended, numbered 4.
    model.refresh(App::db());
    EXPECT_EQ(column(model, 0), (QStringList{QStringLiteral("3、 新宝贝3"), QStringLiteral("2、 新宝贝2"),
                                             QStringLiteral("1、 新宝贝1"), QStringLiteral("4、 新到的")}));
    EXPECT_EQ(column(model, 1), (QStringList{QStringLiteral("30.00"), QStringLiteral("20.00"),
                                             QStringLiteral("10.00"), QStringLiteral("2.50")}));
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(model.index(0, 3).data().toString(), QStringLiteral("有"));
    // The new entry arrives checked, and the two marked entries stay marked.
    EXPECT_EQ(checks(model), (QList<bool>{true, false, true, true}));
    EXPECT_EQ(model.itemId(3), added);

    // Nothing listed: nothing to read again.
    model.clear();
    // Refresh on an empty list lists nothing.
    model.refresh(App::db());
    EXPECT_EQ(model.rowCount(), 0);
}
