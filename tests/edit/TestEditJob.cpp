// The batch edit job on a real database file: each row in its own
// transaction, a stop or a failed write leaves rows whole, refusals change
// nothing.
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "edit/EditPlan.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

const QString kShop = QStringLiteral("20240101000000000");

// Each test gets a fresh shop, and the fixture collects the ids of the items it adds in order.
// run() hands exactly those rows to the job, and m_folder resolves the relative picture paths the
// rows store.
class EditJobTest : public ::testing::Test {
protected:
    void SetUp() override { ShopData::addShop(kShop, QStringLiteral("测试店")); }

    // Adds an item with the given title, price and any extra columns from `more`, then appends its
    // id to m_ids. The order of add() calls is therefore the order the job visits rows, and the
    // index i seen by operations and in log lines.
    qint64 add(const QString &title, double price = 10, const QVariantMap &more = {})
    {
        const qint64 id = ShopData::addItem(kShop, title, price, more);
        m_ids << id;
        return id;
    }
    // Reads the row fresh through App::ItemStore on App::db(). A deleted row comes back as an
    // empty map, which the delete test checks.
    QVariantMap row(qint64 id) { return App::ItemStore(App::db()).row(id); }

    // Everything the job reports, gathered after runHere(). log takes both the multi-line and the
    // single-line log signals in arrival order, records takes the record signal, and the counters
    // and ending are read once the run has returned.
    struct Run {
        QStringList log, records;
        int changed, failed, notReached;
        bool stopped;
        QString refusal;
        App::Job::Ending ending;
    };
    // Runs a plan; `onItem` is called before each row's operation (the job may be stopped there).
    Run run(const EditPlan &plan, const std::function<void(EditJob &, int)> &onItem = {})
    {
        // The job lives in this stack frame, so the operation lambda can capture it by reference.
        // It passes the job to onItem, which lets a test stop the job from inside one item's
        // operation.
        EditJob job;
        job.setItems(m_ids);
        job.setColumns(plan.columns);
        job.setOperation([&](int i, const QVariantMap &r) {
            if (onItem)
                onItem(job, i);
            // The plan's own result is returned untouched, so the hook can only act on the job,
            // not on the row's edit.
            return plan.operation(i, r);
        });
        job.setCheck(plan.check);
        Run out;
        QObject::connect(&job, &EditJob::logLines, [&](const QStringList &l) { out.log << l; });
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { out.log << l; });
        QObject::connect(&job, &EditJob::record, [&](const QString &l) { out.records << l; });
        // runHere() runs the job on this thread and returns when it is done, so every connected
        // lambda has already filled `out` before the counters are copied.
        job.runHere();
        // An internal failure is reported as a test failure, but the Run is still returned so the
        // caller's own expectations also show.
        EXPECT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
        out.changed = job.changed();
        out.failed = job.failed();
        out.notReached = job.notReached();
        out.stopped = job.wasStopped();
        out.refusal = job.refusal();
        out.ending = job.ending();
        return out;
    }

    ProgramFolder m_folder;
    QList<qint64> m_ids;
};

} // namespace

TEST_F(EditJobTest, TitlesAreWrittenAndLoggedPerItem)
{
    const qint64 a = add(QStringLiteral("连衣裙2024新款"));
    const qint64 b = add(QStringLiteral("连衣裙"));
    TitleOptions o;
    o.action = TitleAction::DeleteDigits;
    // DeleteDigits strips 2024 from the first title. The second title has no digits, so it is not
    // written and logs that nothing needed changing. changed is 1 and the ending is still AllDone.
    const Run r = run(titlePlan(o));
    EXPECT_EQ(row(a).value("title").toString(), QStringLiteral("连衣裙新款"));
    EXPECT_EQ(row(b).value("title").toString(), QStringLiteral("连衣裙"));
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("0. \"连衣裙2024新款\" --> \"连衣裙新款\" ...成功!"),
                                  QStringLiteral("1... 标题没有需要修改的内容!")}));
    EXPECT_EQ(r.ending, App::Job::Ending::AllDone);
}

TEST_F(EditJobTest, AStoppedBatchLeavesTheRestUntouched)
{
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("标题%1").arg(i), 10, {{"SellProperties_Price_Qty", "10:5::1627207:1;"}});
    PriceOptions o;
    o.rule = {PriceOp::Add, 5};
    // Stop arrives while the second item is being edited: that one is finished, no later one is begun.
    const Run r = run(pricePlan(o), [](EditJob &job, int i) {
        if (i == 1)
            job.stop();
    });
    // Adding 5 turns 10 into 15 in both the price column and the SKU text's price for items 0 and
    // 1. Items 2 to 4 count as not reached, and a stopped run ends WithFailures rather than
    // AllDone.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.changed, 2);
    EXPECT_EQ(r.notReached, 3);
    EXPECT_EQ(r.ending, App::Job::Ending::WithFailures);
    for (int i = 0; i < 5; ++i) {
        const QVariantMap v = row(m_ids[i]);
        const bool done = i < 2;
        EXPECT_DOUBLE_EQ(v.value("price").toDouble(), done ? 15 : 10) << i;
        EXPECT_EQ(v.value("SellProperties_Price_Qty").toString(), done ? "15:5::1627207:1;" : "10:5::1627207:1;") << i;
    }
    // The closing line numbers items from 1, so indexes 2 to 4 are reported as items 3 to 5.
    EXPECT_TRUE(r.log.last().contains(QStringLiteral("第 3 至第 5 个宝贝（共 3 个）未修改"))) << r.log.last().toStdString();
}

TEST_F(EditJobTest, APausedJobHasCommittedWhatItDid)
{
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("标题%1").arg(i));
    QuantityOptions o;
    o.value = 7;
    const EditPlan plan = quantityPlan(o);
    EditJob job;
    job.setItems(m_ids);
    job.setColumns(plan.columns);
    // Pausing during item 2's operation lets that row finish and commit, and the worker then waits
    // before item 3.
    job.setOperation([&](int i, const QVariantMap &r) {
        if (i == 2)
            job.pause();
        return plan.operation(i, r);
    });
    // Unlike runHere(), start() runs the job on another thread, so this thread can poll the
    // database while the job sits paused.
    job.start();
    // This thread's connection sees the first three rows once the job waits.
    const auto quantity = [&](int i) { return row(m_ids[i]).value("quantity").toInt(); };
    // Polls every 5 ms for up to 30 s until row 2 shows 7. Row 3 still at its starting 1 proves
    // the pause took hold before the next item.
    QDeadlineTimer deadline(30000);
    while (quantity(2) != 7 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(quantity(0), 7);
    EXPECT_EQ(quantity(2), 7);
    EXPECT_EQ(quantity(3), 1);
    EXPECT_TRUE(job.isPaused());
    // resume() lets rows 3 and 4 through. wait() returns false if the job has not finished within
    // 30 s, which stops the test before the counts are read.
    job.resume();
    ASSERT_TRUE(job.wait(30000));
    EXPECT_EQ(quantity(4), 7);
    EXPECT_EQ(job.changed(), 5);
}

TEST_F(EditJobTest, AFailedWriteLeavesThatItemWholeAndTheOthersDone)
{
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("标题%1").arg(i), 10, {{"SellProperties_Price_Qty", "10:5::1627207:1;"}});
    // The second item's row refuses the price column only after the SKU column would have gone in.
    App::db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ItemInfo WHEN NEW.id = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")
                       .arg(m_ids[1]));
    PriceOptions o;
    o.rule = {PriceOp::Multiply, 2};
    const Run r = run(pricePlan(o));
    EXPECT_EQ(r.changed, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.ending, App::Job::Ending::WithFailures);
    EXPECT_DOUBLE_EQ(row(m_ids[0]).value("price").toDouble(), 20);
    EXPECT_DOUBLE_EQ(row(m_ids[1]).value("price").toDouble(), 10);
    EXPECT_EQ(row(m_ids[1]).value("SellProperties_Price_Qty").toString(), "10:5::1627207:1;");
    EXPECT_DOUBLE_EQ(row(m_ids[2]).value("price").toDouble(), 20);
    // The failure line names the item counted from 1 together with its database id.
    EXPECT_TRUE(r.log.join('\n').contains(QStringLiteral("第 2 个宝贝（id %1）保存失败，未修改").arg(m_ids[1])));
}

TEST_F(EditJobTest, ANegativePriceRefusesTheWholeBatch)
{
    add(QStringLiteral("a"), 100, {{"SellProperties_Price_Qty", "100:5::1627207:1;"}});
    add(QStringLiteral("b"), 100, {{"SellProperties_Price_Qty", "100:5::1627207:1;5:5::1627207:2;"}});
    PriceOptions o;
    // Subtracting 10 would take the second item's second SKU price from 5 to -5. The whole batch
    // is refused before any write, even though the first item, going from 100 to 90, would have
    // been valid alone.
    o.rule = {PriceOp::Subtract, 10};
    const Run r = run(pricePlan(o));
    EXPECT_FALSE(r.refusal.isEmpty());
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(r.ending, App::Job::Ending::NothingDone);
    EXPECT_DOUBLE_EQ(row(m_ids[0]).value("price").toDouble(), 100);   // the first item, fine alone, is untouched too
}

TEST_F(EditJobTest, DeleteFilterRemovesRowsAndRecordsThem)
{
    const qint64 keep = add(QStringLiteral("好裙子"));
    const qint64 gone = add(QStringLiteral("red dress"));
    BatchOptions o;
    o.action = BatchAction::DeleteByFilter;
    o.filter = ItemFilter::TitleHas;
    // The keyword RED matches the title red dress, so the match ignores letter case. The log
    // prints the title upper-cased and numbers the item from 1 as 2, while the record keeps the
    // stored title.
    o.keywords = {QStringLiteral("RED")};
    const Run r = run(batchPlan(o));
    EXPECT_FALSE(row(keep).isEmpty());
    EXPECT_TRUE(row(gone).isEmpty());
    EXPECT_EQ(r.log, QStringList{QStringLiteral("2、RED DRESS ===标题包含 RED ，已删除！")});
    EXPECT_EQ(r.records, QStringList{QStringLiteral("red dress=====标题有 RED")});
}

TEST_F(EditJobTest, ReplacedMainPicturesAreCopiedIntoTheShopFolder)
{
    QTemporaryDir elsewhere;
    // The picked file's name holds .. and a colon, yet the stored paths below must not contain ..,
    // so the copy in the shop folder does not keep that name as it is.
    const QString picked = elsewhere.filePath(QStringLiteral("..evil:name.jpg"));
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg bytes");
    }
    const qint64 with = add(QStringLiteral("a"), 1, {{"LocalPic", "data\\" + kShop + "\\1.jpg"}, {"ShopID", kShop}});
    // A stored path pointing out of the shop folder does not take the copy along.
    const qint64 outside = add(QStringLiteral("b"), 1, {{"LocalPic", "..\\..\\etc\\x.jpg"}});
    BatchOptions o;
    o.action = BatchAction::ReplacePictures;
    o.pictureFiles = {picked};
    const Run r = run(batchPlan(o));
    EXPECT_EQ(r.changed, 2) << r.log.join('\n').toStdString();
    for (qint64 id : {with, outside}) {
        const QString local = row(id).value("LocalPic").toString();
        EXPECT_TRUE(local.startsWith("data\\" + kShop + "\\")) << local.toStdString();
        EXPECT_FALSE(local.contains("..")) << local.toStdString();
        EXPECT_TRUE(QFile::exists(m_folder.file(QString(local).replace('\\', '/')))) << local.toStdString();
        EXPECT_EQ(row(id).value("PicList").toString(), local.mid(local.lastIndexOf('\\') + 1) + ";");
    }
    // The second copy did not overwrite the first.
    EXPECT_NE(row(with).value("LocalPic"), row(outside).value("LocalPic"));
}
