// Batch description edit: a replace and then an insert at the bottom over the
// descriptions of 100,000 items (3 KB each), each item in its own transaction
// as the dialogs run it, beside the sqlite3 shell running the two equivalent
// UPDATE statements on a copy of the same database. A third run measures how
// long the window's event loop is held while the job runs on its thread (it
// receives the job's log lines and progress as the dialog does).
// BM_EditJobVsSqlite3 runs the job and the shell in turn on copies of one
// database and gives their ratio (run it with --benchmark_filter=Vs).
//
//   KARVELO_BENCH_ITEMS   items in the shop   (100000)
#include "BenchMain.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "edit/EditPlan.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

// CPU time (user + system) of this process's threads, or of its waited-for
// children, in ms: the machine may be shared, the work done is not.
double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

const QString kShop = QStringLiteral("20240101000000001");
const QString kOld = QStringLiteral("<a href=\"https://shop.example.com/\">进店看看</a>");
const QString kNew = QStringLiteral("<span>本店</span>");
const QString kFooter = QStringLiteral("<p>售后服务：七天无理由退换</p>");

int items()
{
    const int n = qEnvironmentVariableIntValue("KARVELO_BENCH_ITEMS");
    return n > 0 ? n : 100000;
}

// A 3 KB description: text, pictures and the link to replace once.
QString description(int n)
{
    QString d = QStringLiteral("<div style=\"text-align:center\">") + kOld;
    while (d.size() < 1400)   // UTF-16 units; about 3 KB as UTF-8
        d += QStringLiteral("<p>商品%1 纯棉面料，舒适透气。</p><img src=\"https://img.example.com/%1_%2.jpg\" />")
                 .arg(n)
                 .arg(d.size());
    return d + QStringLiteral("</div>");
}

struct Shop {
    QTemporaryDir dir;
    QString file;
    QList<qint64> ids;
    Shop()
    {
        App::setAppPath(dir.path());
        file = dir.filePath(QStringLiteral("qzData.dat"));
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), file);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        App::Database::setProgramFile(file);
        App::Database &db = App::db();
        App::Transaction tx(db);
        for (int n = 0; n < items(); ++n)
            ids << App::appendRow(db, QStringLiteral("ItemInfo"),
                                  {{QStringLiteral("ShopID"), kShop},
                                   {QStringLiteral("title"), QStringLiteral("商品%1").arg(n)},
                                   {QStringLiteral("description"), description(n)}});
        tx.commit();
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
};

Edit::EditPlan replacePlan()
{
    Edit::DescOptions o;
    o.action = Edit::DescAction::Replace;
    o.left = kOld;
    o.right = kNew;
    return Edit::descPlan(o);
}

Edit::EditPlan insertPlan()
{
    Edit::DescOptions o;
    o.action = Edit::DescAction::InsertCode;
    o.insertAt = Edit::InsertAt::Bottom;
    o.code = kFooter;
    return Edit::descPlan(o);
}

// Runs the plan as the dialog does: on the job's thread, its lines and
// progress delivered to this one. Returns the longest gap of a 5 ms timer.
qint64 runOnThread(const Edit::EditPlan &plan, const QList<qint64> &ids, int *changed)
{
    Edit::EditJob job;
    job.setItems(ids);
    Edit::loadPlan(job, plan);
    QStringList tail;   // what a log memo keeps: the last lines
    qint64 lines = 0, progress = 0;
    QObject::connect(&job, &Edit::EditJob::logLines, &job, [&](const QStringList &batch) {
        lines += batch.size();
        if (tail.size() > 4000)
            tail.clear();
        const QString stamp = Edit::stamped(plan.stampFormat, QString());
        for (const QString &l : batch)
            tail << stamp + l;
    });
    QObject::connect(&job, &App::Job::progress, &job, [&](qint64 d, qint64) { progress = d; });
    QEventLoop loop;
    QObject::connect(&job, &App::Job::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer sinceTick;
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = qMax(worst, sinceTick.restart());
    });
    sinceTick.start();
    tick.start();
    job.start();
    loop.exec();
    job.wait();
    tick.stop();
    *changed = job.changed();
    return worst;
}

void BM_EditJobReplaceThenInsert(benchmark::State &state)
{
    Shop shop;
    int replaced = 0, inserted = 0;
    qint64 worst = 0;
    const double cpu0 = cpuMs(RUSAGE_SELF);
    for (auto _ : state) {
        worst = qMax(worst, runOnThread(replacePlan(), shop.ids, &replaced));
        worst = qMax(worst, runOnThread(insertPlan(), shop.ids, &inserted));
    }
    if (replaced != items() || inserted != items())
        state.SkipWithError("not every description was rewritten");
    state.counters["items/s"] = benchmark::Counter(double(items()) * 2 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["worst_event_loop_gap_ms"] = double(worst);
    state.counters["cpu_ms"] = cpuMs(RUSAGE_SELF) - cpu0;
}
BENCHMARK(BM_EditJobReplaceThenInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same job on this thread with nobody listening: the cost of the rows alone.
void BM_EditJobRowsOnly(benchmark::State &state)
{
    Shop shop;
    const double cpu0 = cpuMs(RUSAGE_SELF);
    for (auto _ : state) {
        for (const Edit::EditPlan &plan : {replacePlan(), insertPlan()}) {
            Edit::EditJob job;
            job.setItems(shop.ids);
            Edit::loadPlan(job, plan);
            job.runHere();
        }
    }
    state.counters["items/s"] = benchmark::Counter(double(items()) * 2 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = cpuMs(RUSAGE_SELF) - cpu0;
}
BENCHMARK(BM_EditJobRowsOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The reference: the sqlite3 shell, the same two edits as two statements.
void BM_Sqlite3ReplaceThenInsert(benchmark::State &state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    Shop shop;
    App::Database::setProgramFile(QString());   // the shell has the file to itself
    const auto quoted = [](QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; };
    const QString sql = QStringLiteral("UPDATE ItemInfo SET description = replace(description, %1, %2) WHERE ShopID='%3';"
                                       "UPDATE ItemInfo SET description = description || %4 WHERE ShopID='%3';")
                            .arg(quoted(kOld), quoted(kNew), kShop, quoted(kFooter));
    const double cpu0 = cpuMs(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QProcess p;
        p.start(sqlite3, {shop.file, sql});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
    state.counters["cpu_ms"] = cpuMs(RUSAGE_CHILDREN) - cpu0;
    state.counters["items/s"] = benchmark::Counter(double(items()) * 2 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sqlite3ReplaceThenInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The two side by side, each run on its own copy of the same database: the
// sqlite3 shell's two statements, then the job as the dialog runs it (on its
// thread, the window's event loop ticking every 5 ms). Counters: both times,
// their ratio and the longest the event loop waited; the median of 5.
void BM_EditJobVsSqlite3(benchmark::State &state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    // Shared by the repetitions, removed with its 600 MB of copies at exit.
    static const std::unique_ptr<Shop> shop = [] {
        auto s = std::make_unique<Shop>();
        App::Database::setProgramFile(QString());   // closed: copies of it are whole
        return s;
    }();
    const QString jobFile = shop->dir.filePath(QStringLiteral("job.dat"));
    const QString shellFile = shop->dir.filePath(QStringLiteral("shell.dat"));
    const auto quoted = [](QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; };
    const QString sql = QStringLiteral("UPDATE ItemInfo SET description = replace(description, %1, %2) WHERE ShopID='%3';"
                                       "UPDATE ItemInfo SET description = description || %4 WHERE ShopID='%3';")
                            .arg(quoted(kOld), quoted(kNew), kShop, quoted(kFooter));
    double shellMs = 0, jobMs = 0, shellCpu = 0, jobCpu = 0;
    qint64 worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A copy with the last run's -wal beside it would be that run's database.
        for (const QString &f : {jobFile, shellFile}) {
            for (const QString &part : {f, f + QStringLiteral("-wal"), f + QStringLiteral("-shm")})
                QFile::remove(part);
            QFile::copy(shop->file, f);
        }
        QElapsedTimer t;
        t.start();
        const double childCpu0 = cpuMs(RUSAGE_CHILDREN);
        QProcess p;
        p.start(sqlite3, {shellFile, sql});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.ResumeTiming();
            state.SkipWithError("sqlite3 failed");
            break;
        }
        shellMs = t.nsecsElapsed() / 1e6;
        shellCpu = cpuMs(RUSAGE_CHILDREN) - childCpu0;

        App::Database::setProgramFile(jobFile);
        int replaced = 0, inserted = 0;
        const double selfCpu0 = cpuMs(RUSAGE_SELF);
        state.ResumeTiming();
        t.restart();
        worst = runOnThread(replacePlan(), shop->ids, &replaced);
        worst = qMax(worst, runOnThread(insertPlan(), shop->ids, &inserted));
        jobMs = t.nsecsElapsed() / 1e6;
        jobCpu = cpuMs(RUSAGE_SELF) - selfCpu0;
        state.PauseTiming();
        App::Database::setProgramFile(QString());
        state.ResumeTiming();
        if (replaced != items() || inserted != items())
            state.SkipWithError("not every description was rewritten");
    }
    state.counters["sqlite3_ms"] = shellMs;
    state.counters["job_ms"] = jobMs;
    state.counters["job_over_sqlite3"] = jobMs / shellMs;
    // CPU time holds better than wall time on a shared machine.
    state.counters["sqlite3_cpu_ms"] = shellCpu;
    state.counters["job_cpu_ms"] = jobCpu;
    state.counters["cpu_job_over_sqlite3"] = jobCpu / shellCpu;
    state.counters["worst_event_loop_gap_ms"] = double(worst);
}
BENCHMARK(BM_EditJobVsSqlite3)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
