// One database file used by the window's jobs, karvelo-cli and a plain sqlite3
// reader at once: nothing is lost or broken, a run has one owner, and a lock
// held elsewhere ends a job within the wait instead of skipping item after item.
#include "ShopFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/ReadShop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <csignal>

namespace {

using Market = ::Test::FakeMarket;

class SharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cli binary is found relative to the test executable, in a `program` folder beside
        // its directory. The test stops at once if it is absent.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli));
        ShopFixtures::serveShop(m_market);
    }

    void start(QProcess &p, const QStringList &args)
    {
        // Every child gets the fake market's environment and `--program-dir` pointing at this
        // test's folder, so it works on the same `qzData.dat` as the in-process code.
        p.setProcessEnvironment(m_market.childEnvironment());
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
    }
    struct Run {
        int code = -1;
        QString out;
    };
    Run finish(QProcess &p)
    {
        // A five-minute cap. On timeout the expectation fails, but the exit code and whatever
        // output exists are still returned.
        EXPECT_TRUE(p.waitForFinished(300000));
        // Stdout and stderr are joined, so message checks do not depend on which stream a line
        // went to.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    Run run(const QStringList &args)
    {
        QProcess p;
        start(p, args);
        return finish(p);
    }

    // `n` more items on the market from id `first` on, each with a main and two gallery pictures.
    QString serveItems(int first, int n)
    {
        // One 60x40 JPG serves as the main picture and both gallery pictures of every item.
        const QByteArray jpeg = ShopFixtures::picture(60, 40, "JPG");
        QString list;
        for (int k = 0; k < n; ++k) {
            const QString id = QString::number(first + k);
            // The page is GBK-encoded and lists two gallery pictures, matching the `_1` and `_2`
            // routes added below.
            const auto page = Market::html(Market::gbk(ShopFixtures::itemPage(id, QStringLiteral("宝贝 ") + id, "10.00", 2)));
            m_market.route("item.taobao.com", QStringLiteral("/item.htm?id=%1").arg(id), page);
            m_market.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1.jpg").arg(id), ShopFixtures::image(jpeg));
            for (int p = 1; p <= 2; ++p)
                m_market.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(p),
                               ShopFixtures::image(jpeg));
            // One item URL per line. The result is used both as the cli's `--items` file and as
            // `DownloadOptions::Items`.
            list += QStringLiteral("https://item.taobao.com/item.htm?id=%1\n").arg(id);
        }
        return list;
    }

    QString shell(const QString &sql)
    {
        QProcess p;
        // The external sqlite3 binary opens the file as another program would, independent of the
        // in-process connection. Its output is trimmed for direct string comparison.
        p.start(QStringLiteral("sqlite3"), {m_folder.file("qzData.dat"), sql});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString m_cli;
    ProgramFolder m_folder;
    Market m_market;
};

} // namespace

TEST_F(SharedDatabaseTest, TheWindowsJobAndKarveloCliWriteOneFileBesideAPollingReader)
{
    // Each item writes its row and three missing-picture records, and clears
    // them as its pictures land: seven writes an item, about 2,450 a side.
    constexpr int kItems = 350;
    // Disjoint id ranges, 300000 up for the window and 400000 up for the cli, let each side's rows
    // be counted separately afterwards.
    const QString windowList = serveItems(300000, kItems);
    m_folder.write("cli-items.txt", serveItems(400000, kItems).toUtf8());

    // A plain reader opening and closing the file the whole time.
    QProcess reader;
    // The loop opens the file, counts rows and closes it every 0.3 s until killed, with all output
    // discarded.
    reader.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("while :; do sqlite3 '%1' 'select count(*) from ItemInfo' >/dev/null 2>&1; "
                                                       "sleep 0.3; done").arg(m_folder.file("qzData.dat"))});
    QProcess cli;
    start(cli, {"download", "--items", m_folder.file("cli-items.txt"), "--name", "cli", "--no-browser"});

    // The window's path: the dialog's job on its own worker thread.
    Taobao::DownloadOptions o;
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    // Exceptions are not retried, and the no-op sleep below removes pauses, so the job runs at
    // full speed against the cli.
    o.IERetryWhenException = false;
    o.DownloadType = Taobao::DownloadItemList;
    o.Items = windowList;
    // The commit count is taken before the job starts, so the difference counts only this job's
    // commits.
    const quint64 commitsBefore = App::Database::commitCount();
    Taobao::TReadShop job(o);
    job.setSleep([](int) {});
    job.start();
    ASSERT_TRUE(job.wait(300000));
    // Pictures finish on the shared pool after the job returns, so the missing-picture checks must
    // wait for it.
    Taobao::PicturePool::instance().waitForIdle(60000);
    EXPECT_GE(App::Database::commitCount() - commitsBefore, quint64(kItems));   // every item its own commit
    const Run cliRun = finish(cli);
    // The reader is stopped only after both writers have finished, so it polled throughout their
    // run.
    reader.kill();
    reader.waitForFinished();
    EXPECT_EQ(cliRun.code, 0) << cliRun.out.right(2000).toStdString();

    EXPECT_EQ(shell("pragma integrity_check"), QStringLiteral("ok"));
    App::Database &db = App::db();
    // For each range, an equal distinct count and total count means every item landed exactly
    // once, with no gaps and no duplicates.
    for (const char *range : {"300000", "400000"}) {
        SCOPED_TRACE(range);
        const qint64 low = QByteArray(range).toLongLong();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(DISTINCT ItemID) FROM ItemInfo WHERE CAST(ItemID AS INTEGER) BETWEEN ? AND ?"),
                            {low, low + kItems - 1}).toInt(), kItems);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE CAST(ItemID AS INTEGER) BETWEEN ? AND ?"),
                            {low, low + kItems - 1}).toInt(), kItems);
    }
    // A picture on disk is never listed as missing.
    App::Query missing(db, QStringLiteral("SELECT PicPath FROM ItemPicMissing"));
    while (missing.next())
        EXPECT_FALSE(QFileInfo::exists(missing.text(0))) << missing.text(0).toStdString();
}

TEST_F(SharedDatabaseTest, TwoResumesOfOneRunAtOnceGiveOneRunAndOneRefusal)
{
    // Items from the third on answer slowly, so the winner is still at work when the other one asks.
    for (const ShopFixtures::Item &it : ShopFixtures::kItems) {
        // Items before 1003 stay fast, so the first run reaches its two successes quickly before
        // hitting the slow pages.
        if (QByteArray(it.id) < "1003")
            continue;
        Market::Response page = Market::html(Market::gbk(ShopFixtures::itemPage(
            QString::fromLatin1(it.id), QString::fromUtf8(it.title), QString::fromLatin1(it.price), 2)));
        // Pauses between response chunks keep each slow page in flight for a while.
        page.chunkPauseMs = 400;
        m_market.route("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(it.id), page);
    }
    {
        QProcess first;
        start(first, {"download", "--shop", ShopFixtures::kShop, "--keywords", "/dev/null", "--no-browser"});
        QByteArray out;
        // Output is read until the success marker has appeared twice or the process exits. SIGINT
        // then interrupts it, leaving run 1 unfinished for the resumes.
        while (out.count("..成功！") < 2 && first.state() != QProcess::NotRunning) {
            first.waitForReadyRead(1000);
            out += first.readAllStandardOutput();
        }
        ::kill(pid_t(first.processId()), SIGINT);
        ASSERT_TRUE(first.waitForFinished(30000));
    }
    QProcess a, b;
    start(a, {"download", "--resume", "1", "--no-browser"});
    // Both resumes start back to back, before either can finish, so they contend for ownership of
    // run 1.
    start(b, {"download", "--resume", "1", "--no-browser"});
    const Run ra = finish(a), rb = finish(b);
    const QString refusal = QStringLiteral("下载记录 1 正在由另一个程序");
    // Exactly one of the two must print the refusal. Zero or two fails with both outputs shown.
    const int refused = int(ra.out.contains(refusal)) + int(rb.out.contains(refusal));
    ASSERT_EQ(refused, 1) << ra.out.toStdString() << "\n----\n" << rb.out.toStdString();
    const Run &loser = ra.out.contains(refusal) ? ra : rb;
    const Run &winner = ra.out.contains(refusal) ? rb : ra;
    // The refused process exits with 1, while the owner runs to completion and exits with 0.
    EXPECT_EQ(loser.code, 1);
    EXPECT_EQ(winner.code, 0) << winner.out.toStdString();
    // Five items pass the keyword-free filters once each (1002 is listed twice).
    EXPECT_EQ(shell("select count(*) from ItemInfo"), shell("select count(distinct ItemID) from ItemInfo"));
    EXPECT_EQ(shell("pragma integrity_check"), QStringLiteral("ok"));
    // The `runs` listing must show run 1 as a `taobao/shop` run in state `done`.
    EXPECT_TRUE(run({"runs"}).out.contains("\n1\ttaobao/shop\tdone\t"));
}

TEST_F(SharedDatabaseTest, ALockHeldByAnotherProgramEndsTheJobWithinTheWait)
{
    // The busy wait is set to two seconds, which bounds how long each command may block on the
    // lock.
    m_folder.write("qzConfig.ini", "[Database]\nBusyTimeoutSec=2\n");
    App::NewShop s;
    s.ShopName = QStringLiteral("编辑店");
    const App::TShop shop = App::ShopStore(App::db()).create(s);
    // These six titles give the edit case rows it would rename if it could write.
    for (int n = 0; n < 6; ++n)
        App::appendRow(App::db(), QStringLiteral("ItemInfo"),
                       {{QStringLiteral("ShopID"), shop.ShopID}, {QStringLiteral("title"), QStringLiteral("标题%1").arg(n)}});

    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {m_folder.file("qzData.dat")});
    ASSERT_TRUE(holder.waitForStarted());
    // The exclusive transaction holds the write lock. The printed `held` line lets the wait below
    // confirm the lock is in place before the cases run.
    holder.write("BEGIN EXCLUSIVE; INSERT INTO ShopInfo (ShopName) VALUES ('held');\n.print held\n");
    ASSERT_TRUE(holder.waitForReadyRead(10000));

    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"download", {"download", "--shop", ShopFixtures::kShop, "--no-browser"}},
        {"edit", {"edit", "title", "--shop", shop.ShopID, "--action", "prefix", "--text", "新"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer t;
        t.start();
        // The commands run in sequence while the same lock is still held.
        const Run r = run(c.args);
        // One wait of two seconds, not one per item; generous for a loaded machine.
        EXPECT_LT(t.elapsed(), 9000);
        // Both commands must end with exit code 3 and the database-in-use message rather than
        // carrying on item by item.
        EXPECT_EQ(r.code, 3) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("数据库正被其它程序使用"))) << r.out.toStdString();
    }
    // Rolling back drops the holder's `held` row.
    holder.write("ROLLBACK;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    // Only the shop created above may remain. No title may carry the prefix, which shows the edit
    // wrote nothing.
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ShopInfo")).toInt(), 1);
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE title LIKE '新%'")).toInt(), 0);
}
