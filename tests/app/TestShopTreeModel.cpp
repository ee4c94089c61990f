/*
 * Exercises ShopTreeModel against a database seeded through the addShop and addItem helpers. Rows
 * come back in id order, each labelled "name [count]", and each shop's platform type picks one of
 * the icons given to setIcons. A tooltip with the download time appears only while two shops share
 * a name, and renames and deletes keep the database and the rows in step. Each test gets a fresh
 * ProgramFolder and model, with the model under QAbstractItemModelTester in Fatal mode, so any
 * break of the item-model contract during reload, rename or count updates aborts the test at once.
 */
#include "ProgramFolder.h"
#include "ShopData.h"
#include "app/ShopTreeModel.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

using App::ShopTreeModel;
using namespace ShopData;

namespace {

// Members are built in declaration order, so the folder exists before the model, and the tester is
// attached to the model before any test body touches it.
struct TreeFixture : ::testing::Test {
    ProgramFolder folder;
    ShopTreeModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Display text of a top-level row, the label the tree shows.
    QString text(int row) const { return model.index(row).data().toString(); }
};

// A 16x16 icon of one flat colour, so the pixel at (8, 8) tells which of the icons passed to
// setIcons the model picked for a row.
QIcon solid(QColor colour)
{
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

} // namespace

TEST_F(TreeFixture, NodesListShopsInIdOrderWithItemCountsAndPlatformIcons)
{
    // Each shop's type and item count, with the colour of the icon its type should select; rows
    // come back in this order, so shops[row] describes the expected row.
    const struct {
        const char *key;
        int shopType;
        int items;
        QColor icon;   // of the icon index the platform selects
    } shops[] = {
        {"s1", 0, 57, Qt::red},       // Taobao
        {"s2", 21, 0, Qt::red},       // imported CSV shares icon 0
        {"s3", 250, 1, Qt::green},    // Alibaba
        {"s4", 301, 2, Qt::blue},     // PaiPai
        {"s5", 402, 0, Qt::yellow},   // JD
        {"s6", 500, 0, Qt::red},
    };
    for (const auto &s : shops) {
        addShop(s.key, QStringLiteral("店铺 ") + s.key, s.shopType);
        for (int i = 0; i < s.items; ++i)
            addItem(s.key, QStringLiteral("x"));
    }
    // Five icons for indexes 0 to 4; black, at index 3, is picked by none of these types, so it
    // shows up below only through the Selected-mode check.
    model.setIcons({solid(Qt::red), solid(Qt::green), solid(Qt::blue), solid(Qt::black), solid(Qt::yellow)});

    // reload returns an error text that is empty on success; the failing-query test at the end
    // shows the other side.
    EXPECT_TRUE(model.reload(App::db()).isEmpty());
    ASSERT_EQ(model.rowCount(), 6);
    // The count is the number of item rows for the shop: 57 for s1, and 0 for s2, which still gets
    // a row.
    EXPECT_EQ(text(0), QStringLiteral("店铺 s1 [57]"));
    EXPECT_EQ(text(1), QStringLiteral("店铺 s2 [0]"));
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const QIcon icon = model.index(row).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), shops[row].icon);
        // Whatever the normal icon, every row's Selected-mode pixmap is expected to be black at
        // its centre.
        EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Selected).toImage().pixelColor(8, 8), QColor(Qt::black));
    }
    // shops() exposes the loaded records, and row 2 (type 250) carries the platform derived from
    // that type.
    EXPECT_EQ(model.shops().at(2).ShopType2, App::PlatformAlibaba);
}

TEST_F(TreeFixture, ShopsOfTheSameNameCarryTheirDownloadTimeInATooltipAndCountsFollowDeletes)
{
    const QDateTime june(QDate(2024, 6, 1), QTime(9, 0, 0));
    // Shop a gets no CreateTime, so its tooltip below shows 2024-05-06 07:08:09, the time addShop
    // stores when none is given.
    addShop(QStringLiteral("a"), QStringLiteral("同名店"));
    addShop(QStringLiteral("b"), QStringLiteral("同名店"), 0, {{QStringLiteral("CreateTime"), june}});
    addShop(QStringLiteral("c"), QStringLiteral("别的店"));
    addItem(QStringLiteral("a"), QStringLiteral("x"));
    addItem(QStringLiteral("a"), QStringLiteral("y"));
    ASSERT_TRUE(model.reload(App::db()).isEmpty());
    const auto tip = [&](int row) { return model.index(row).data(Qt::ToolTipRole); };
    // The label stays "name [count]" whatever the names; the narrow tree cut a date after it.
    EXPECT_EQ(text(0), QStringLiteral("同名店 [2]"));
    EXPECT_EQ(text(1), QStringLiteral("同名店 [0]"));
    EXPECT_EQ(text(2), QStringLiteral("别的店 [0]"));
    // The tooltip is a fixed prefix followed by downloadTimeText of the shop's CreateTime, so the
    // two same-named shops can be told apart.
    EXPECT_EQ(tip(0).toString(), QStringLiteral("下载时间：")
                                     + ShopTreeModel::downloadTimeText(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))));
    EXPECT_EQ(tip(1).toString(), QStringLiteral("下载时间：") + ShopTreeModel::downloadTimeText(june));
    EXPECT_NE(tip(0), tip(1));
    // A shop whose name is unique gets no tooltip value at all, not an empty string.
    EXPECT_FALSE(tip(2).isValid());

    // Renaming one of the pair parts them; renaming into a name makes a pair.
    ASSERT_EQ(model.renameShop(App::db(), 1, QStringLiteral("别的店")), ShopTreeModel::RenameResult::Renamed);
    EXPECT_EQ(text(0), QStringLiteral("同名店 [2]"));
    EXPECT_FALSE(tip(0).isValid());
    EXPECT_EQ(text(1), QStringLiteral("别的店 [0]"));
    EXPECT_EQ(tip(1).toString(), QStringLiteral("下载时间：") + ShopTreeModel::downloadTimeText(june));
    EXPECT_TRUE(tip(2).isValid());

    // setItemCount changes the bracketed count for key "a" in place, without a reload.
    model.setItemCount(QStringLiteral("a"), 1);
    EXPECT_EQ(text(0), QStringLiteral("同名店 [1]"));
}

TEST(DownloadTimeText, FollowsTheLocaleAndFallsBackToIsoDatesUnderTheCLocale)
{
    // Day 13 cannot be a month, so the day and month order in each expected string is plain to
    // read.
    const QDateTime t(QDate(2026, 12, 13), QTime(7, 8, 9));
    const struct {
        QLocale locale;
        const char *shown;
    } cases[] = {
        {QLocale::c(), "2026-12-13 07:08:09"},
        {QLocale(QLocale::Chinese, QLocale::China), "2026/12/13 07:08:09"},
        {QLocale(QLocale::German, QLocale::Germany), "13.12.26 07:08:09"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/13/26 7:08:09 AM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Under the C locale the text is ISO-style with dashes and 24-hour time; the other locales
        // use their own short date and time formats.
        EXPECT_EQ(ShopTreeModel::downloadTimeText(t, c.locale), QString::fromUtf8(c.shown));
    }
    // An invalid QDateTime gives empty text.
    EXPECT_EQ(ShopTreeModel::downloadTimeText(QDateTime()), QString());
}

TEST_F(TreeFixture, RenameTrimsAndAcceptsOneToOneHundredCharacters)
{
    // The key holds a single quote, so both the rename and the check query must treat it as data.
    addShop(QStringLiteral("k'1"), QStringLiteral("旧名"));
    addItem(QStringLiteral("k'1"), QStringLiteral("x"));
    addShop(QStringLiteral("other"), QStringLiteral("别的"));
    model.reload(App::db());
    using R = ShopTreeModel::RenameResult;
    // 100 copies of U+5E97 make 100 characters but 300 UTF-8 bytes, so accepting it shows the
    // limit counts QString characters, not bytes.
    const QString hundred(100, QChar(0x5E97));
    // Cases run in order against the same shop, so stored is the name left by the last accepted
    // rename; after the 101-character answer and the blank answers it is still the
    // hundred-character name.
    const struct {
        QString answer;
        R result;
        QString stored;
    } cases[] = {
        {QStringLiteral("  新名 \t"), R::Renamed, QStringLiteral("新名")},
        {QStringLiteral("新名"), R::Unchanged, QStringLiteral("新名")},
        {QStringLiteral("O'Neil's"), R::Renamed, QStringLiteral("O'Neil's")},
        {hundred, R::Renamed, hundred},
        {hundred + QChar('x'), R::Invalid, hundred},
        {QStringLiteral("   "), R::Invalid, hundred},
        {QString(), R::Invalid, hundred},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Surrounding whitespace is trimmed first; a trimmed answer equal to the current name is
        // Unchanged, and an empty or over-long one is Invalid and changes nothing.
        EXPECT_EQ(model.renameShop(App::db(), 0, c.answer), c.result);
        EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT ShopName FROM ShopInfo WHERE ShopID=?"), {QStringLiteral("k'1")})
                      .toString(),
                  c.stored);
        // The label follows the stored name and keeps the count of the one item.
        EXPECT_EQ(text(0), c.stored + QStringLiteral(" [1]"));
    }
    // Row 1 must come through every rename of row 0 untouched.
    EXPECT_EQ(text(1), QStringLiteral("别的 [0]"));
}

TEST_F(TreeFixture, AFailedRenameKeepsTheOldName)
{
    addShop(QStringLiteral("k"), QStringLiteral("旧名"));
    model.reload(App::db());
    // The trigger aborts every UPDATE of ShopInfo, so the database rejects the rename.
    App::db().exec(QStringLiteral("CREATE TRIGGER no_rename BEFORE UPDATE ON ShopInfo BEGIN SELECT RAISE(ABORT, 'busy'); END"));
    EXPECT_THROW(model.renameShop(App::db(), 0, QStringLiteral("新名")), App::DbError);
    // After the throw, both the label and the cached record are expected to keep the old name.
    EXPECT_EQ(text(0), QStringLiteral("旧名 [0]"));
    EXPECT_EQ(model.shop(0).ShopName, QStringLiteral("旧名"));
}

TEST_F(TreeFixture, DeleteShopRemovesShopAndItemsTogether)
{
    addShop(QStringLiteral("k'1"), QStringLiteral("a"));
    addItem(QStringLiteral("k'1"), QStringLiteral("x"));
    addItem(QStringLiteral("k'1"), QStringLiteral("y"));
    addShop(QStringLiteral("keep"), QStringLiteral("b"));
    addItem(QStringLiteral("keep"), QStringLiteral("z"));

    // deleteShop is static and takes only the database and a key, so it needs no loaded model;
    // only rows of that key go.
    ShopTreeModel::deleteShop(App::db(), QStringLiteral("k'1"));
    EXPECT_EQ(shopRows(QStringLiteral("k'1")), 0);
    EXPECT_EQ(itemRows(QStringLiteral("k'1")), 0);
    EXPECT_EQ(shopRows(QStringLiteral("keep")), 1);
    EXPECT_EQ(itemRows(QStringLiteral("keep")), 1);
}

TEST_F(TreeFixture, DeleteShopWithABlankKeyAlsoTakesNullKeys)
{
    addShop(QString(), QStringLiteral("blank"));
    // The row is appended without a shop key, leaving that column unset, and the same goes for the
    // orphan item below.
    App::appendRow(App::db(), QStringLiteral("ShopInfo"), {{QStringLiteral("ShopName"), QStringLiteral("null key")}});
    App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("orphan")}});
    addItem(QString(), QStringLiteral("blank item"));
    addShop(QStringLiteral("keep"), QStringLiteral("b"));

    ShopTreeModel::deleteShop(App::db(), QString());
    // Only "keep" survives, and every item is gone, the keyless orphan included: a blank key
    // matches both empty and unset keys.
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ShopInfo")).toInt(), 1);
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo")).toInt(), 0);
}

TEST_F(TreeFixture, DeleteShopRemovesBothOrNeither)
{
    addShop(QStringLiteral("k"), QStringLiteral("a"));
    addItem(QStringLiteral("k"), QStringLiteral("x"));
    // The trigger makes deleting any item fail after the shop delete may already have run.
    App::db().exec(QStringLiteral("CREATE TRIGGER no_item_delete BEFORE DELETE ON ItemInfo "
                                  "BEGIN SELECT RAISE(ABORT, 'item rows locked'); END"));
    EXPECT_THROW(ShopTreeModel::deleteShop(App::db(), QStringLiteral("k")), App::DbError);
    // The shop row survives too, so the shop and item deletes take effect together or not at all.
    EXPECT_EQ(shopRows(QStringLiteral("k")), 1);
    EXPECT_EQ(itemRows(QStringLiteral("k")), 1);
}

TEST_F(TreeFixture, AFailingShopQueryLeavesAnEmptyTreeAndSaysWhy)
{
    addShop(QStringLiteral("k"), QStringLiteral("a"));
    model.reload(App::db());
    ASSERT_EQ(model.rowCount(), 1);
    // Dropping the table makes the next reload's query fail.
    App::db().exec(QStringLiteral("DROP TABLE ShopInfo"));
    // On failure reload returns the error text and clears the rows instead of keeping the old
    // ones.
    EXPECT_FALSE(model.reload(App::db()).isEmpty());
    EXPECT_EQ(model.rowCount(), 0);
}
