/*
 * Tests RunJournal, which records each download run in the DownloadRun table so that a later start
 * can continue it. begin returns a run id, and setShop, pageDone and setItems record progress
 * against that id. finish sets the final state, while find, lastUnfinished and list read the runs
 * back. markCrashed flags running runs whose recorded process is gone, and prune drops older
 * finished runs.
 */
#include "ProgramFolder.h"
#include "app/Database.h"
#include "app/RunJournal.h"

#include <QProcess>
#include <gtest/gtest.h>

using App::RunJournal;

TEST(RunJournal, KeepsWhatARunNeedsToGoOn)
{
    ProgramFolder folder;
    RunJournal j(App::db());
    const qint64 id = j.begin("taobao/shop", "https://shop1.taobao.com/", R"({"SpeedTime":5})");
    j.setShop(id, "20260101000000001");
    j.pageDone(id, 3, "https://shop1.taobao.com/p4");
    // 40 items saved, and 2 failed items given as a URL, a tab and a second field, which may be
    // empty.
    j.setItems(id, 40, 2, {"https://item.taobao.com/item.htm?id=1\tpic1", "https://item.taobao.com/item.htm?id=2\t"});

    const std::optional<App::RunEntry> e = j.find(id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, "taobao/shop");
    EXPECT_EQ(e->shopId, "20260101000000001");
    EXPECT_EQ(e->pagesDone, 3);
    EXPECT_EQ(e->nextPage, "https://shop1.taobao.com/p4");
    EXPECT_FALSE(e->listDone);
    EXPECT_EQ(e->saved, 40);
    EXPECT_EQ(e->failedItems.size(), 2);
    EXPECT_EQ(e->state, "running");
    EXPECT_TRUE(e->unfinished());
    // A running run of this very process is no crash.
    EXPECT_TRUE(j.markCrashed().isEmpty());

    // A stopped run counts as unfinished and can be found by kind and start URL. Another URL, or
    // another kind with no URL, does not match it, and its options are kept.
    j.finish(id, App::RunState::Stopped);
    ASSERT_TRUE(j.lastUnfinished("taobao/shop", "https://shop1.taobao.com/"));
    EXPECT_FALSE(j.lastUnfinished("taobao/shop", "https://shop2.taobao.com/"));
    EXPECT_FALSE(j.lastUnfinished("taobao/category"));
    EXPECT_EQ(j.find(id)->options, R"({"SpeedTime":5})");

    // Done: a short entry is left, and nothing to continue.
    j.reopen(id);
    // The run is reopened and then finished as done. That clears its options and failed items and
    // keeps the saved count of 40, and lastUnfinished then finds nothing.
    j.finish(id, App::RunState::Done);
    EXPECT_FALSE(j.lastUnfinished());
    EXPECT_EQ(j.find(id)->state, "done");
    EXPECT_TRUE(j.find(id)->options.isEmpty());
    EXPECT_TRUE(j.find(id)->failedItems.isEmpty());
    EXPECT_EQ(j.find(id)->saved, 40);
}

TEST(RunJournal, ARunWhoseProcessIsGoneIsCrashed)
{
    ProgramFolder folder;
    RunJournal j(App::db());
    // The process has already exited by the time its id is used, so that id names no live process.
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 dead = j.begin("taobao/shop", "a", {});
    const qint64 alive = j.begin("taobao/shop", "b", {});
    // Only the dead run gets that pid; the alive run keeps this test's own process id.
    App::db().exec("UPDATE DownloadRun SET Pid=? WHERE RunID=?", {gone.processId(), dead});

    EXPECT_EQ(j.markCrashed(), QList<qint64>{dead});
    EXPECT_EQ(j.find(dead)->state, "crashed");
    EXPECT_EQ(j.find(alive)->state, "running");
    // A crashed run is unfinished, so it becomes the one to continue.
    EXPECT_EQ(j.lastUnfinished()->id, dead);
}

TEST(RunJournal, PruningKeepsUnfinishedRunsAndTheNewestFinished)
{
    ProgramFolder folder;
    RunJournal j(App::db());
    const qint64 unfinished = j.begin("taobao/shop", "old", {});
    j.finish(unfinished, App::RunState::Stopped);
    QList<qint64> done;
    for (int n = 0; n < 5; ++n) {
        done << j.begin("taobao/shop", QString::number(n), {});
        j.finish(done.last(), App::RunState::Done);
    }
    // With 5 done runs and a keep of 2, three are removed. The stopped run is unfinished and is
    // never counted or removed.
    EXPECT_EQ(j.prune(2), 3);
    QList<qint64> left;
    for (const App::RunEntry &e : j.list())
        left << e.id;
    // list() gives the newest run first, so the two newest done runs come before the old stopped
    // one.
    EXPECT_EQ(left, (QList<qint64>{done[4], done[3], unfinished}));
}
