// The database file shared by threads and processes: our own locks survive
// every connection we open, a migration leaves a copy first, and a lock held
// elsewhere ends a wait instead of hanging item after item.
#include "ProgramFolder.h"
#include "app/Backup.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/Schema.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using App::Database;

namespace {

int count(Database &db, const char *table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
}

int userVersion(Database &db) { return db.scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

// A plain sqlite3 shell: another process that opens, reads and closes the file.
QString sqlite3(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(DatabaseSharing, AnotherProcessClosingTheFileNeverTakesItForItsOwnWhileWeHoldIt)
{
    ProgramFolder folder;
    const QString file = folder.file(QStringLiteral("qzData.dat"));
    Database &mine = App::db();
    for (int n = 0; n < 20; ++n)
        App::appendRow(mine, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("item %1").arg(n)}});
    ASSERT_TRUE(QFileInfo(file + QStringLiteral("-wal")).size() > 0);

    // A second connection of ours, on another thread, opened and used while the first stays open.
    std::thread other([] { EXPECT_EQ(count(App::db(), "ItemInfo"), 20); });
    other.join();

    // The last user of a file checkpoints and deletes its WAL; the shell must see it is not the last.
    EXPECT_EQ(sqlite3(file, QStringLiteral("select count(*) from ItemInfo")), QStringLiteral("20"));
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal"))) << "the other process took our file for unused";
    App::appendRow(mine, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("after")}});
    EXPECT_EQ(count(mine, "ItemInfo"), 21);
    EXPECT_EQ(sqlite3(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST(DatabaseSharing, NoHeaderCheckOpensADescriptorOnTheLiveFile)
{
    // What the file is, told through SQLite: kept apart as before.
    ProgramFolder folder(false);
    folder.write(QStringLiteral("text.dat"), "hello, this is not a database file at all......");
    folder.write(QStringLiteral("empty.dat"), QByteArray());
    ASSERT_TRUE(App::Schema::createDatabaseFile(folder.file(QStringLiteral("good.dat"))));
    EXPECT_EQ(Database::probe(folder.file(QStringLiteral("good.dat"))), Database::Probe::Ok);
    EXPECT_EQ(Database::probe(folder.file(QStringLiteral("text.dat"))), Database::Probe::NotADatabase);
    EXPECT_EQ(Database::probe(folder.file(QStringLiteral("empty.dat"))), Database::Probe::Empty);
    EXPECT_EQ(Database::probe(folder.file(QStringLiteral("none.dat"))), Database::Probe::Missing);
    Database db;
    QString error;
    EXPECT_FALSE(db.open(folder.file(QStringLiteral("text.dat")), &error));
    EXPECT_EQ(folder.read(QStringLiteral("text.dat")), QByteArray("hello, this is not a database file at all......"));
    EXPECT_FALSE(db.open(folder.file(QStringLiteral("empty.dat")), &error));
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("empty.dat"))).size(), 0);
}

TEST(DatabaseSharing, AMigrationFirstLeavesACopyAndKeepsTheNewestTwo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qzDatadb.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    {
        Database db;
        ASSERT_TRUE(db.open(path));
        App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("old item")}});
        App::Schema::UpgradeSchema(db);
        EXPECT_EQ(userVersion(db), App::Schema::migrations().size());
    }
    // The copy is the file as it was before: the old layout with its row.
    const QString first = path + QStringLiteral(".bak-0");
    {
        Database copy;
        ASSERT_TRUE(copy.open(first));
        EXPECT_EQ(userVersion(copy), 0);
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT title FROM ItemInfo")).toString(), QStringLiteral("old item"));
        EXPECT_FALSE(copy.columns(QStringLiteral("ItemInfo")).contains(QStringLiteral("postage_id")));
    }
    // Two later upgrades: the oldest copy goes.
    Database db;
    ASSERT_TRUE(db.open(path));
    for (int version : {5, 9}) {
        db.exec(QStringLiteral("PRAGMA user_version=%1").arg(version));
        App::Schema::UpgradeSchema(db);
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bak-5")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bak-9")));
    // Nothing to migrate, nothing copied.
    App::Schema::UpgradeSchema(db);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bak-*")}, QDir::Files).size(), 2);
}

TEST(DatabaseSharing, WithoutRoomForTheCopyTheMigrationIsRefusedAndTheFileStaysAsItWas)
{
    Test::SmallDisk disk(4096);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.file(QStringLiteral("qzData.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    Database db;
    ASSERT_TRUE(db.open(path));
    {
        App::Transaction tx(db);
        const QString big(20000, QChar(u'x'));
        for (int n = 0; n < 80; ++n)
            App::appendRow(db, QStringLiteral("ItemInfo"), {{QStringLiteral("title"), big}});
        tx.commit();
    }
    disk.fill();
    try {
        App::Schema::UpgradeSchema(db);
        ADD_FAILURE() << "upgraded without a copy";
    } catch (const App::Schema::UpgradeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("磁盘空间不足"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral(" MB"))) << e.what();
    }
    EXPECT_EQ(userVersion(db), 0);
    EXPECT_EQ(count(db, "ItemInfo"), 80);
    EXPECT_TRUE(QDir(disk.path()).entryList({QStringLiteral("*.bak-*"), QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DatabaseSharing, ALockHeldElsewhereEndsTheWaitAndLaterWaitsInTheJobGiveUpAtOnce)
{
    ProgramFolder folder;
    const QString file = folder.file(QStringLiteral("qzData.dat"));
    Database::setBusyTimeoutMs(800);
    App::db();   // our connection first, as the window's is
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("BEGIN EXCLUSIVE; INSERT INTO ShopInfo (ShopName) VALUES ('held');\n.print held\n");
    ASSERT_TRUE(holder.waitForReadyRead(10000));

    const quint64 timeouts = Database::lockTimeoutCount();
    Database::beginJobScope();
    QElapsedTimer t;
    t.start();
    for (int n = 0; n < 5; ++n)
        EXPECT_THROW(App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("x")}}),
                     App::DbLockedError);
    // One wait, not five.
    EXPECT_LT(t.elapsed(), 800 * 3);
    EXPECT_EQ(Database::lockTimeoutCount(), timeouts + 5);
    Database::endJobScope();

    holder.write("COMMIT;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    // Once it is free, writes go through again.
    App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("title"), QStringLiteral("y")}});
    EXPECT_EQ(count(App::db(), "ItemInfo"), 1);
    Database::setBusyTimeoutMs(Database::DefaultBusyTimeoutMs);
}
