/*
 * Tests the item store, the batched landed-picture writer and the item id look-up against the
 * program's database, each test building a ProgramFolder before it opens an ItemStore on
 * App::db(). Rows go in through append or an Appender and come back through row, rows, idsOfShop,
 * the newest-first scan or a RowReader, so the ids that append returns tie each write to its read.
 * Missing pictures are stored with their row, and the tests watch them go as pictures land, as
 * rows are removed or when a trigger makes their insert fail. ItemIdLookup sees only the rows
 * stored before it was built.
 */
#include "ProgramFolder.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/LandedPictures.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Appends one row with the given shop and title and a fixed price of 1.5, and returns the id that
// append gives the new row.
qint64 addItem(App::ItemStore &store, const QString &shop, const QString &title)
{
    return store.append({{QStringLiteral("ShopID"), shop}, {QStringLiteral("title"), title},
                         {QStringLiteral("price"), 1.5}});
}

} // namespace

TEST(ItemStore, UpdateWritesEveryRowOrNone)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    const qint64 a = addItem(store, QStringLiteral("S1"), QStringLiteral("a"));
    const qint64 b = addItem(store, QStringLiteral("S1"), QStringLiteral("b"));

    // The map goes from row id to that row's changes; "TITLE" is written and then read back as
    // "title", so column names match in either case, and the apostrophe checks that the text is
    // stored as given.
    store.update({{a, {{QStringLiteral("TITLE"), QStringLiteral("Levi's")}}}, {b, {{QStringLiteral("price"), 9}}}});
    EXPECT_EQ(store.row(a, {QStringLiteral("title")}).value(QStringLiteral("title")).toString(), QStringLiteral("Levi's"));
    EXPECT_EQ(store.row(b, {QStringLiteral("price")}).value(QStringLiteral("price")).toDouble(), 9.0);

    // An unknown column in the second row's changes leaves the first untouched too.
    EXPECT_THROW(store.update({{a, {{QStringLiteral("title"), QStringLiteral("x")}}},
                               {b, {{QStringLiteral("NoSuchColumn"), 1}}}}),
                 App::DbError);
    // The write of "x" to a was in the same call as b's bad column, so it was undone along with
    // it.
    EXPECT_EQ(store.row(a, {QStringLiteral("title")}).value(QStringLiteral("title")).toString(), QStringLiteral("Levi's"));
}

TEST(ItemStore, UpdateOneIsWholeAndJoinsTheOpenTransaction)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    const qint64 a = addItem(store, QStringLiteral("S1"), QStringLiteral("a"));
    // Reads a's title again on each call, so each check below sees the database as it is at that
    // moment.
    const auto title = [&] { return store.row(a, {QStringLiteral("title")}).value(QStringLiteral("title")).toString(); };

    // A bad column fails the statement: the good column of the same call is not written.
    EXPECT_THROW(store.updateOne(a, {{QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("NoSuchColumn"), 1}}),
                 App::DbError);
    // The statement failed as a whole, so "x" never reached the title column.
    EXPECT_EQ(title(), QStringLiteral("a"));
    {
        // The transaction is never committed: updateOne writes inside it, and that write is undone
        // when tx goes out of scope at the closing brace.
        App::Transaction tx(App::db());
        store.updateOne(a, {{QStringLiteral("title"), QStringLiteral("b")}});
        // not committed: rolled back with the caller's transaction
    }
    EXPECT_EQ(title(), QStringLiteral("a"));
    // Outside any transaction the write stays.
    store.updateOne(a, {{QStringLiteral("title"), QStringLiteral("c")}});
    EXPECT_EQ(title(), QStringLiteral("c"));
}

TEST(ItemStore, ReadsRowsOfAShopInIdOrder)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    const qint64 a = addItem(store, QStringLiteral("S1"), QStringLiteral("a"));
    addItem(store, QStringLiteral("S2"), QStringLiteral("other"));
    const qint64 c = addItem(store, QStringLiteral("S1"), QStringLiteral("c"));

    // Only S1's ids come back, in ascending order; the S2 row stored between them is left out.
    EXPECT_EQ(store.idsOfShop(QStringLiteral("S1")), (QList<qint64>{a, c}));
    // Asked for c, a and an unknown id, rows returns the two that exist in id order, a then c, and
    // drops the unknown id, so there are 2 results, not 3.
    const QList<QVariantMap> rows = store.rows({c, a, 999999}, {QStringLiteral("title")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("title")).toString(), QStringLiteral("a"));
    EXPECT_EQ(rows[1].value(QStringLiteral("title")).toString(), QStringLiteral("c"));
    // An unknown id gives an empty map rather than an error.
    EXPECT_TRUE(store.row(999999).isEmpty());

    // The count is of rows actually deleted: a is removed, 999999 adds nothing, so 1.
    EXPECT_EQ(store.remove({a, 999999}), 1);
    EXPECT_EQ(store.idsOfShop(QStringLiteral("S1")), (QList<qint64>{c}));
}

TEST(ItemStore, RemoveNamesTheRowsItFoundAndScansRunNewestFirst)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    const qint64 a = addItem(store, QStringLiteral("S1"), QStringLiteral("a"));
    const qint64 b = addItem(store, QStringLiteral("S1"), QStringLiteral("b"));
    const qint64 c = addItem(store, QStringLiteral("S2"), QStringLiteral("c"));

    QStringList seen;
    // Asks for "TITLE" in upper case and reads it as column 0. The callback's result decides
    // whether the scan goes on: after "c" the size is 1 and it goes on, after "b" the size is 2
    // and it stops, so the oldest row, a, is never visited.
    store.forEachNewestFirst({QStringLiteral("TITLE")}, [&](const App::Query &row) {
        seen << row.text(0);
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, QStringList({"c", "b"}));

    // One reader serves many seeks; a seek to an id that is gone returns false, and a later seek
    // to a lower id still works.
    App::ItemStore::RowReader reader(store, {QStringLiteral("title")});
    ASSERT_TRUE(reader.seek(b));
    EXPECT_EQ(reader.query().text(0), QStringLiteral("b"));
    EXPECT_FALSE(reader.seek(999999));
    ASSERT_TRUE(reader.seek(a));
    EXPECT_EQ(reader.query().text(0), QStringLiteral("a"));
    // The reader is finished before the removal below writes to the store.
    reader.finish();

    QList<qint64> deleted;
    // deleted gets the ids that were found, in the order asked: c and a, with 999999 skipped, so
    // 2.
    EXPECT_EQ(store.remove({c, 999999, a}, &deleted), 2);
    EXPECT_EQ(deleted, (QList<qint64>{c, a}));
    // Of S1's rows only b is left.
    EXPECT_EQ(store.countOfShop(QStringLiteral("S1")), 1);
}

TEST(ItemStore, ReadingInAscendingOrderFindsExactlyTheRowsThatExist)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    // Two shops' rows interleaved, and gaps where rows were deleted.
    QList<qint64> ids;
    // i % 3 is zero for i = 0, 3, 6 … 27, so those 10 rows go to S2 and the other 20 to S1,
    // interleaved.
    for (int i = 0; i < 30; ++i)
        ids << addItem(store, i % 3 ? QStringLiteral("S1") : QStringLiteral("S2"), QStringLiteral("t%1").arg(i));
    // Leaves a gap of six rows, ids[4] to ids[9], and removes the newest row, ids[29].
    store.remove({ids[4], ids[5], ids[6], ids[7], ids[8], ids[9], ids[29]});
    // An id beyond every stored row; past + 1 is asked as well.
    const qint64 past = ids.last() + 100;
    // Ascending with small and large steps, the same id twice, ids that are
    // gone, one going back, one past the end, and the walk again after it.
    const QList<qint64> asked{ids[0], ids[1], ids[1], ids[3], ids[4], ids[10], ids[12], ids[20], ids[2], ids[28],
                              ids[29], past, ids[21], ids[28], past + 1};
    // Runs once with an empty column list and once with the title column.
    for (const QStringList &columns : {QStringList{}, QStringList{QStringLiteral("title")}}) {
        App::ItemStore::RowReader any(store, columns);
        // The Ascending reader is checked against a reader with no order given: for every asked id
        // both must agree on whether the row exists and on its title.
        App::ItemStore::RowReader ascending(store, columns, App::ItemStore::Order::Ascending);
        for (qint64 id : asked) {
            const bool found = any.seek(id);
            // Stops at the first disagreement and names the id that caused it.
            ASSERT_EQ(ascending.seek(id), found) << id;
            if (found)
                EXPECT_EQ(ascending.query().text(QStringLiteral("title")), any.query().text(QStringLiteral("title")))
                    << id;
        }
        ascending.finish();
        any.finish();
    }
}

TEST(ItemStore, MissingPicturesComeWithTheRowAndGoAsTheyLandOrWithTheRow)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    // Shared by both appends below: a shop and a title, with no price.
    const QVariantMap row{{QStringLiteral("ShopID"), QStringLiteral("S1")}, {QStringLiteral("title"), QStringLiteral("a")}};
    // The second argument lists the row's pictures that are still missing, as (path, url) pairs,
    // and they are stored together with the row.
    const qint64 a = store.append(row, {{QStringLiteral("data\\S1\\1_1.jpg"), QStringLiteral("https://p/1")},
                                        {QStringLiteral("data\\S1\\1_2.jpg"), QStringLiteral("https://p/2")}});
    const qint64 b = store.append(row, {{QStringLiteral("data\\S1\\2_1.jpg"), QStringLiteral("https://p/3")}});
    ASSERT_EQ(store.missingPictures(a).size(), 2);
    // The list keeps the order it was given in: entry 1 is the second picture's url.
    EXPECT_EQ(store.missingPictures(a)[1].url, QStringLiteral("https://p/2"));

    // A landed picture is found by its path and taken off the list.
    store.pictureLanded(QStringLiteral("data\\S1\\1_1.jpg"));
    ASSERT_EQ(store.missingPictures(a).size(), 1);
    EXPECT_EQ(store.missingPictures(a)[0].path, QStringLiteral("data\\S1\\1_2.jpg"));

    // Removing a row removes its missing pictures too: of the three entries, only b's one is left.
    store.remove({a});
    EXPECT_EQ(App::db().scalar(QStringLiteral("select count(*) from ItemPicMissing")).toInt(), 1);
    // Removing the shop's rows takes b's picture with it.
    store.removeShopItems(QStringLiteral("S1"));
    EXPECT_TRUE(store.missingPictures(b).isEmpty());

    // A row whose picture list cannot be written is not written either.
    App::db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ItemPicMissing BEGIN SELECT RAISE(ABORT, 'full'); END"));
    // The trigger aborts every insert into ItemPicMissing, so the picture list fails; append
    // throws, and the row itself is gone too, leaving S1 with 0 rows.
    EXPECT_THROW(store.append(row, {{QStringLiteral("x.jpg"), QString()}}), App::DbError);
    EXPECT_EQ(store.countOfShop(QStringLiteral("S1")), 0);
}

TEST(ItemStore, LandedPicturesGoInBatchesAndNoneIsLeftAfterClose)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    QList<App::ItemStore::MissingPicture> pictures;
    // 41 pictures, numbered 0 to 40; only the first 40 land below.
    for (int i = 0; i < 41; ++i)
        pictures.append({QStringLiteral("data\\S1\\1_%1.jpg").arg(i), QStringLiteral("https://p/%1").arg(i)});
    const qint64 a = store.append({{QStringLiteral("ShopID"), QStringLiteral("S1")}}, pictures);
    const auto missing = [&] { return store.missingPictures(a).size(); };

    // Four picture workers land 40 files within the interval: the first is
    // written at once, the others wait.
    App::LandedPictures landed(60000);
    // Worker w adds pictures w, w + 4, w + 8 … below 40, so each of the four adds 10 and together
    // they add 0 to 39, each once.
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = w; i < 40; i += 4)
                landed.add(pictures[i].path);
        });
    for (std::thread &t : workers)
        t.join();
    // Only the first add is written; the other 39 wait for the end of the interval, which the test
    // never reaches.
    EXPECT_EQ(landed.writes(), 1);
    // 41 pictures less the one that was written.
    EXPECT_EQ(missing(), 40);

    // The job's end: every landed file is off the list, in one transaction;
    // the one that never landed stays.
    landed.close();
    // close writes the 39 waiting paths as a second write; picture 40 never landed and stays on
    // the list.
    EXPECT_EQ(landed.writes(), 2);
    ASSERT_EQ(missing(), 1);
    EXPECT_EQ(store.missingPictures(a)[0].path, pictures[40].path);

    // A picture landing after the job's end is written at once.
    landed.add(pictures[40].path);
    // After close, an add is written at once, as the third write.
    EXPECT_EQ(landed.writes(), 3);
    EXPECT_EQ(missing(), 0);
}

TEST(ItemStore, LandedPicturesWriteAtTheIntervalOrWhenToldTheLastHasLanded)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    const qint64 a = store.append({{QStringLiteral("ShopID"), QStringLiteral("S1")}},
                                  {{QStringLiteral("a.jpg"), QStringLiteral("u1")}, {QStringLiteral("b.jpg"), QStringLiteral("u2")},
                                   {QStringLiteral("c.jpg"), QStringLiteral("u3")}});
    // The interval here is 50, which the sleep of 80 below goes past.
    App::LandedPictures landed(50);
    landed.add(QStringLiteral("a.jpg"));   // the first: at once
    EXPECT_EQ(store.missingPictures(a).size(), 2);
    landed.add(QStringLiteral("b.jpg"));   // within the interval: waits
    EXPECT_EQ(store.missingPictures(a).size(), 2);
    // The true flag writes b and c together at once, even though the interval has not passed, so
    // there are 2 writes in all.
    landed.add(QStringLiteral("c.jpg"), true);   // the job's last picture so far
    EXPECT_TRUE(store.missingPictures(a).isEmpty());
    EXPECT_EQ(landed.writes(), 2);
    QThread::msleep(80);
    // A new row with d.jpg gives the next add a missing picture to take off.
    store.append({{QStringLiteral("ShopID"), QStringLiteral("S1")}}, {{QStringLiteral("d.jpg"), QStringLiteral("u4")}});
    landed.add(QStringLiteral("d.jpg"));   // past the interval: at once
    // More than the interval has passed since the last write, so d is written at once without any
    // flag.
    EXPECT_EQ(landed.writes(), 3);
}

TEST(ItemIdLookup, FindsTheNewestRowWhoseItemIdBeginsWithTheIdAsACopyOfEveryRowWould)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    // Oldest first: a higher id is newer. Titles tell the rows apart.
    const QList<std::pair<const char *, const char *>> rows = {
        {"5001_a", "oldest 5001 copy"}, {"770", "older 770"}, {"7", "short 7"}, {"5001", "older 5001"},
        {"ab12", "letters"}, {"77", "exact 77"}, {"5001_b", "newest 5001 copy"},
        {"Äpfel9", "umlaut"}, {"\u212A99", "kelvin sign"}, {"zz\u00FF", "y with diaeresis"},
    };
    // Rows are appended in list order, so each one gets a higher id than, and is newer than, the
    // ones before it.
    for (const auto &[id, title] : rows)
        store.append({{QStringLiteral("ItemID"), QString::fromUtf8(id)}, {QStringLiteral("title"), QString::fromUtf8(title)},
                      {QStringLiteral("price"), 9.5}, {QStringLiteral("pictURL"), QStringLiteral("//img/a.jpg")}});
    // A row without an ItemID, which no look-up below may return.
    store.append({{QStringLiteral("title"), QStringLiteral("no item id")}});
    // The look-up sees the rows stored up to this point; 5001_c, stored just after, is missing
    // from it (see the contains checks at the end).
    App::ItemIdLookup lookup(App::db());
    // Stored after the look-up was made: not seen.
    store.append({{QStringLiteral("ItemID"), QStringLiteral("5001_c")}, {QStringLiteral("title"), QStringLiteral("later")}});

    // For "7" the rows that begin with it are "770", "7" and "77"; "77" was stored last, so "exact
    // 77" is the answer.
    const struct { const char *id; const char *title; } cases[] = {
        {"5001", "newest 5001 copy"},   // several rows begin with it: the newest wins
        {"5001_a", "oldest 5001 copy"},
        {"77", "exact 77"},             // "770" also begins with it but is older
        {"770", "older 770"},
        {"7", "exact 77"},
        {"AB", "letters"},              // letters match in either case
        {"äPF", "umlaut"},              // and beyond ASCII, folded as the copy folded them
        {"k9", "kelvin sign"},          // U+212A folds to "k"
        {"ZZ\u0178", "y with diaeresis"},
        {"zz", "y with diaeresis"},
        {"5002", nullptr},
        {"7701", nullptr},              // longer than every stored id
        {"0", nullptr},
        {"\u00E4x", nullptr},
    };
    for (const auto &c : cases) {
        const auto found = lookup.newestStartingWith(QString::fromUtf8(c.id));
        // A null title marks a case where no row may be found.
        if (!c.title) {
            EXPECT_FALSE(found) << c.id;
            continue;
        }
        ASSERT_TRUE(found) << c.id;
        EXPECT_EQ(found->title, QString::fromUtf8(c.title)) << c.id;
        // The match carries the row's price and pictURL as well as its title.
        EXPECT_EQ(found->price, 9.5);
        EXPECT_EQ(found->pictURL, QStringLiteral("//img/a.jpg"));
    }

    // The exact test: case counts, a start is not enough.
    EXPECT_TRUE(lookup.contains(QStringLiteral("ab12")));
    // contains is case-sensitive: "ab12" is stored, "AB12" is not, even though the prefix search
    // above matched "AB".
    EXPECT_FALSE(lookup.contains(QStringLiteral("AB12")));
    EXPECT_TRUE(lookup.contains(QStringLiteral("5001")));
    EXPECT_FALSE(lookup.contains(QStringLiteral("500")));
    EXPECT_TRUE(lookup.contains(QStringLiteral("Äpfel9")));
    EXPECT_FALSE(lookup.contains(QStringLiteral("äpfel9")));
    EXPECT_FALSE(lookup.contains(QStringLiteral("5001_c")));
    // A look-up built now sees the row stored after the first one was made.
    EXPECT_TRUE(App::ItemIdLookup(App::db()).contains(QStringLiteral("5001_c")));
}

TEST(ItemIdLookup, FindsAnAddressExactlyAsItWasStoredBeforeTheLookUp)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    store.append({{QStringLiteral("ItemURL"), QStringLiteral("http://www.kongfz.com/item/K1")}});
    store.append({{QStringLiteral("title"), QStringLiteral("no address")}});
    // Built after K1 and before k2, so it knows K1 only.
    App::ItemIdLookup lookup(App::db());
    store.append({{QStringLiteral("ItemURL"), QStringLiteral("http://www.kongfz.com/item/k2")}});
    EXPECT_TRUE(lookup.containsUrl(QStringLiteral("http://www.kongfz.com/item/K1")));
    EXPECT_FALSE(lookup.containsUrl(QStringLiteral("http://www.kongfz.com/item/k1")));   // case counts
    // A stored address that begins with the asked text is not a match; only the whole address
    // counts.
    EXPECT_FALSE(lookup.containsUrl(QStringLiteral("http://www.kongfz.com/item/")));
    EXPECT_FALSE(lookup.containsUrl(QStringLiteral("http://www.kongfz.com/item/k2")));   // stored later
    EXPECT_TRUE(App::ItemIdLookup(App::db()).containsUrl(QStringLiteral("http://www.kongfz.com/item/k2")));
}

TEST(ItemStore, AnAppenderWritesRowsByPositionAndRefusesAnUnknownColumnBeforeWriting)
{
    ProgramFolder folder;
    App::ItemStore store(App::db());
    // Column names are matched in any case; the values of each append are given by position in
    // this order.
    App::ItemStore::Appender appender(store, {QStringLiteral("shopid"), QStringLiteral("Title"), QStringLiteral("price")});
    const qint64 a = appender.append({QStringLiteral("S1"), QStringLiteral("甲"), 9.5});
    // A null QVariant leaves title NULL in the stored row.
    const qint64 b = appender.append({QStringLiteral("S1"), QVariant(), 3});
    EXPECT_EQ(store.row(a, {QStringLiteral("title"), QStringLiteral("price")}),
              (QVariantMap{{QStringLiteral("title"), QStringLiteral("甲")}, {QStringLiteral("price"), 9.5}}));
    EXPECT_TRUE(store.row(b, {QStringLiteral("title")}).value(QStringLiteral("title")).isNull());
    // One value for three columns is refused.
    EXPECT_THROW(appender.append({QStringLiteral("S1")}), App::DbError);
    // An unknown column is refused when the Appender is built, before any row is written.
    EXPECT_THROW(App::ItemStore::Appender(store, {QStringLiteral("title"), QStringLiteral("NoSuchColumn")}), App::DbError);
    // Only a and b were written: neither failing call added a row.
    EXPECT_EQ(store.countOfShop(QStringLiteral("S1")), 2);

    // Value by value: texts read where they lie, an empty text is '', and a
    // column not set in a row is NULL even when the row before set it.
    const QString record = QStringLiteral("S1	乙	");
    // record is "S1", a tab, "乙", a tab: first(2) is "S1", sliced(3, 1) is "乙", and sliced(5)
    // starts at the end, so it is empty.
    appender.setText(0, QStringView(record).first(2));
    appender.setText(1, QStringView(record).sliced(3, 1));
    appender.setValue(2, 7.25);
    // insert writes the values set since the last insert and returns the new row's id.
    const qint64 c = appender.insert();
    appender.setText(0, QStringView(record).first(2));
    appender.setText(1, QStringView(record).sliced(5));
    // Price was not set for this row, so it is stored as NULL even though c set it to 7.25.
    const qint64 d = appender.insert();
    EXPECT_EQ(store.row(c, {QStringLiteral("title"), QStringLiteral("price")}),
              (QVariantMap{{QStringLiteral("title"), QStringLiteral("乙")}, {QStringLiteral("price"), 7.25}}));
    const QVariantMap dRow = store.row(d, {QStringLiteral("title"), QStringLiteral("price")});
    EXPECT_EQ(dRow.value(QStringLiteral("title")), QVariant(QString()));
    // The empty view gives '', an empty text that is not NULL.
    EXPECT_FALSE(dRow.value(QStringLiteral("title")).isNull());
    EXPECT_TRUE(dRow.value(QStringLiteral("price")).isNull());
    EXPECT_EQ(store.countOfShop(QStringLiteral("S1")), 4);
}
