/*
 * Checks the program database layer. Opening refuses non-databases without touching them or
 * creating files. Values are bound and read back by column name in any case. Failures throw
 * DbError, transactions nest, each thread gets its own connection, and statements are cached.
 * Every test first builds a ProgramFolder, which decides the file App::db() opens.
 */
#include "ProgramFolder.h"
#include "app/Database.h"
#include "app/Records.h"

#include <QThread>
#include <gtest/gtest.h>

using App::Database;
using App::DbError;
using App::Query;

TEST(Database, RefusesFilesThatAreNotDatabasesAndLeavesThemUntouched)
{
    ProgramFolder folder(false);
    // The literal's 15 characters plus its terminating NUL make 16 bytes, followed by 4080 more,
    // for 4096 in all.
    QByteArray damaged = QByteArray("SQLite format 3", 16) + QByteArray(4080, '\x5a');
    damaged[16] = 0x10;   // the magic is right, the rest of the header is garbage
    QByteArray garbled;   // a real database whose schema page is overwritten
    {
        QFile f(QStringLiteral(KARVELO_FRESH_DB));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        garbled = f.readAll();
        // Overwrites bytes 100 to 3099 of a real database, so the header start is intact but the
        // schema behind it is not.
        garbled.replace(100, 3000, QByteArray(3000, '\xa5'));
    }
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("这不是数据库 not a database\r\n")},
        {"damaged header", damaged},
        {"garbled schema page", garbled},
    };
    // For each case: the open fails with a message, the file's bytes are unchanged, and no -wal or
    // -journal file is left beside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("qzData.dat"), c.bytes);
        Database db;
        QString error;
        EXPECT_FALSE(db.open(folder.file(QStringLiteral("qzData.dat")), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(folder.read(QStringLiteral("qzData.dat")), c.bytes);
        EXPECT_FALSE(folder.exists(QStringLiteral("qzData.dat-wal")));
        EXPECT_FALSE(folder.exists(QStringLiteral("qzData.dat-journal")));
    }
}

TEST(Database, NeverCreatesAMissingFile)
{
    ProgramFolder folder(false);
    Database db;
    // Opening a missing path fails rather than making an empty database.
    EXPECT_FALSE(db.open(folder.file(QStringLiteral("qzData.dat"))));
    EXPECT_FALSE(folder.exists(QStringLiteral("qzData.dat")));
}

TEST(Database, ValuesAreBoundAndReadBackByNameWithoutRegardToCase)
{
    ProgramFolder folder;
    Database &db = App::db();
    // Quotes, a semicolon and "--" are stored as they are, because values are bound, not pasted
    // into SQL; the table name is also accepted in lower case.
    const qint64 shop = App::appendRow(db, QStringLiteral("shopinfo"),
                                       {{QStringLiteral("ShopID"), QStringLiteral("1")},
                                        {QStringLiteral("shopname"), QStringLiteral("O'Neil's \"shop\"; --")}});
    const qint64 item = App::appendRow(db, QStringLiteral("ItemInfo"),
                                       {{QStringLiteral("ShopID"), QStringLiteral("1")},
                                        {QStringLiteral("Price"), 100.0},
                                        {QStringLiteral("shangjiabianma"), QStringLiteral("00123")},
                                        {QStringLiteral("SellingDesc"), QStringLiteral("0042")},
                                        {QStringLiteral("haveInvoice"), true}});

    Query q(db, QStringLiteral("SELECT * FROM ShopInfo WHERE ShopName=?"), {QStringLiteral("O'Neil's \"shop\"; --")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt64(QStringLiteral("ID")), shop);
    EXPECT_EQ(q.text(QStringLiteral("SHOPNAME")), QStringLiteral("O'Neil's \"shop\"; --"));

    Query i(db, QStringLiteral("SELECT * FROM ItemInfo WHERE id=?"), {item});
    ASSERT_TRUE(i.next());
    // A merchant code keeps its leading zeros: the long-text columns are text.
    EXPECT_EQ(i.text(QStringLiteral("ShangJiaBianMa")), QStringLiteral("00123"));
    EXPECT_EQ(i.text(QStringLiteral("sellingdesc")), QStringLiteral("0042"));
    // A double 100.0 reads back as text "100".
    EXPECT_EQ(i.text(QStringLiteral("price")), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(i.toDouble(QStringLiteral("PRICE")), 100.0);
    EXPECT_TRUE(i.toBool(QStringLiteral("haveinvoice")));
    // NULL reads as empty text, 0 and false.
    EXPECT_TRUE(i.isNull(QStringLiteral("title")));
    EXPECT_EQ(i.text(QStringLiteral("title")), QString());
    EXPECT_EQ(i.toInt(QStringLiteral("quantity")), 0);
    EXPECT_EQ(i.toDouble(QStringLiteral("EmsPostFee")), 0.0);
    EXPECT_FALSE(i.toBool(QStringLiteral("shopWindow")));
    EXPECT_FALSE(i.toDateTime(QStringLiteral("startDate")).isValid());
    // An unknown column name throws rather than reading as empty.
    EXPECT_THROW(i.text(QStringLiteral("no_such_column")), DbError);
}

TEST(Database, TextsBoundRowAfterRowStoreExactlyTheirOwnBytes)
{
    ProgramFolder folder;
    Database &db = App::db();
    db.exec(QStringLiteral("CREATE TABLE t (n INTEGER, a TEXT, b TEXT)"));
    // A lone high surrogate followed by "x".
    const QString lone = QString(QChar(0xd800)) + QStringLiteral("x");
    const struct {
        QVariant a, b;
    } rows[] = {
        {QString(5000, u'宝'), QStringLiteral("long then short")},
        {QStringLiteral("ab"), QString()},
        {QStringLiteral(""), QVariant()},
        {lone, QString::fromUtf8("a\0b", 3)},
        {QStringLiteral("same"), QStringLiteral("same")},
    };
    // One statement for every row: each row's texts replace the last row's.
    Query insert(db, QStringLiteral("INSERT INTO t (n, a, b) VALUES (?, ?, ?)"));
    // The one statement is reset and rebound for each row.
    for (int n = 0; n < int(std::size(rows)); ++n) {
        insert.reset();
        insert.bind(n).bind(rows[n].a).bind(rows[n].b).exec();
    }
    // Hex of the stored bytes is compared with the UTF-8 of each value; the IS NULL columns must
    // be set only for invalid variants.
    Query q(db, QStringLiteral("SELECT a IS NULL, hex(CAST(a AS BLOB)), b IS NULL, hex(CAST(b AS BLOB)) FROM t ORDER BY n"));
    for (const auto &r : rows) {
        ASSERT_TRUE(q.next());
        const auto expect = [&q](int at, const QVariant &v) {
            EXPECT_EQ(q.toInt64(at) != 0, !v.isValid()) << v.toString().toStdString();
            EXPECT_EQ(q.text(at + 1).toUtf8(), v.toString().toUtf8().toHex().toUpper()) << v.toString().toStdString();
        };
        expect(0, r.a);
        expect(2, r.b);
    }
    EXPECT_FALSE(q.next());
}

TEST(Database, FailingStatementsThrowWithTheEngineMessage)
{
    ProgramFolder folder;
    try {
        // The engine's message names the unknown column.
        App::db().exec(QStringLiteral("SELECT nope FROM ShopInfo"));
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nope")));
    }
    // An unknown column, an unknown table, or the same column given twice in different case each
    // throw.
    EXPECT_THROW(App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("bogus"), 1}}), DbError);
    EXPECT_THROW(App::appendRow(App::db(), QStringLiteral("NoTable"), {}), DbError);
    EXPECT_THROW(App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("price"), 1}, {QStringLiteral("Price"), 2}}),
                 DbError);
    // None of the failed inserts left a row.
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo")).toInt(), 0);
}

TEST(Database, TransactionRollsBackUnlessCommittedAndNests)
{
    ProgramFolder folder;
    Database &db = App::db();
    const QString count = QStringLiteral("SELECT count(*) FROM ItemInfo");
    {
        // Destroyed without commit, so the insert is rolled back.
        App::Transaction tx(db);
        App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("a")}});
    }
    EXPECT_EQ(db.scalar(count).toInt(), 0);
    {
        App::Transaction outer(db);
        App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("kept")}});
        {
            // The inner transaction is not committed, so only its row is dropped; the outer commit
            // keeps "kept".
            App::Transaction inner(db);
            App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("dropped")}});
        }
        outer.commit();
    }
    // No transaction is left open after the outer one ends.
    EXPECT_FALSE(db.inTransaction());
    Query q(db, QStringLiteral("SELECT title FROM ItemInfo"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("title")), QStringLiteral("kept"));
    EXPECT_FALSE(q.next());
}

TEST(Database, EachThreadHasItsOwnConnectionToTheProgramFile)
{
    ProgramFolder folder;
    Database *mine = &App::db();
    Database *theirs = nullptr;
    QString error;
    // The worker thread gets its own Database object, and its committed row is visible through the
    // main thread's connection.
    QThread *worker = QThread::create([&] {
        try {
            theirs = &App::db();
            App::Transaction tx(*theirs);
            App::appendRow(*theirs, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("from worker")}});
            tx.commit();
        } catch (const DbError &e) {
            error = e.message();
        }
    });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(mine->scalar(QStringLiteral("SELECT title FROM ItemInfo")).toString(), QStringLiteral("from worker"));
}

TEST(Database, FollowsTheProgramFileWhenItChanges)
{
    // The second folder re-points App::db() at its own fresh copy, which has no shop rows.
    ProgramFolder first;
    App::appendRow(App::db(), QStringLiteral("ShopInfo"), {{QStringLiteral("ShopID"), QStringLiteral("first")}});
    ProgramFolder second;   // points the program file at a new copy
    EXPECT_EQ(App::db().fileName(), second.file(QStringLiteral("qzData.dat")));
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ShopInfo")).toInt(), 0);
}

TEST(Database, CachedStatementsStayGoodWhileTheirCallerHoldsThem)
{
    ProgramFolder folder;
    Database &db = App::db();
    for (int i = 0; i < 3; ++i)
        App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("t%1").arg(i)}});

    const QString sql = QStringLiteral("SELECT title FROM ItemInfo ORDER BY id");
    // `cached` hands out a shared_ptr; while a caller holds it, the statement keeps its position.
    std::shared_ptr<Query> held = db.cached(sql);
    ASSERT_TRUE(held->next());
    EXPECT_EQ(held->text(0), QStringLiteral("t0"));

    // Asking again for the same text while it is held must not reset the held one.
    const std::shared_ptr<Query> second = db.cached(sql);
    // A second request for the same SQL while the first is held gets a different statement,
    // starting at the first row.
    EXPECT_NE(second.get(), held.get());
    ASSERT_TRUE(second->next());
    EXPECT_EQ(second->text(0), QStringLiteral("t0"));

    // Far more texts than the cache keeps: the held statement survives the eviction.
    for (int i = 0; i < 200; ++i)
        db.cached(QStringLiteral("SELECT %1 FROM ItemInfo").arg(i))->next();
    ASSERT_TRUE(held->next());
    EXPECT_EQ(held->text(0), QStringLiteral("t1"));

    // Once let go, the kept statement is handed out again, reset.
    Query *kept = held.get();
    // Once released, the same statement object comes back for the same SQL, reset to its first
    // row.
    held.reset();
    const std::shared_ptr<Query> again = db.cached(sql);
    EXPECT_EQ(again.get(), kept);
    ASSERT_TRUE(again->next());
    EXPECT_EQ(again->text(0), QStringLiteral("t0"));
}

// storedBool and Query::toBool must agree. Text is true for "true" in any case with spaces
// trimmed, or for a number other than 0. "yes", "" and "0" are false. Numbers are true when not 0,
// and NULL is false.
TEST(Database, YesNoValuesReadTheSameEverywhere)
{
    ProgramFolder folder;
    const struct {
        QVariant stored;
        bool expected;
    } cases[] = {
        {QStringLiteral("True"), true}, {QStringLiteral(" false "), false}, {QStringLiteral("TRUE"), true},
        {QStringLiteral("1"), true},    {QStringLiteral("0"), false},       {QStringLiteral("-1"), true},
        {QStringLiteral("0.5"), true},  {QStringLiteral("yes"), false},     {QStringLiteral(""), false},
        {qint64(1), true},              {qint64(-1), true},                 {qint64(0), false},
        {0.5, true},                    {0.0, false},                       {true, true},
        {false, false},                 {QVariant(), false},
    };
    Database &db = App::db();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + " of type " + (c.stored.isValid() ? c.stored.typeName() : "NULL"));
        EXPECT_EQ(App::storedBool(c.stored), c.expected);
        // Each value is written to a real column and read back, so column storage must not change
        // the result.
        const qint64 id = App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("haveInvoice"), c.stored}});
        Query q(db, QStringLiteral("SELECT haveInvoice FROM ItemInfo WHERE id=?"), {id});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toBool(QStringLiteral("haveInvoice")), c.expected);
        EXPECT_EQ(App::storedBool(q.value(0)), c.expected);
    }
}
