// Item property update: 10,000 items of one shop across 50 categories whose
// property sets are stored, beside sqlite3 running one UPDATE of the same rows.
#include "BenchMain.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/Records.h"
#include "props/PropertyTables.h"
#include "props/ShopPropUpdate.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Together with the constants below this stores 50 × 30 = 1,500 property names and 1,500 × 40 =
// 60,000 values.
constexpr int kItems = 10000;
constexpr int kCategories = 50;
constexpr int kPropsPerCategory = 30;
constexpr int kValuesPerProp = 40;
const QString kShop = QStringLiteral("20240101000000001");

// Each Folder is a temporary folder holding a copy of the fresh database, made the program
// database. The folder is deleted with the Folder, so each benchmark starts empty.
struct Folder {
    QTemporaryDir dir;
    QString file;
    Folder()
    {
        App::setAppPath(dir.path());
        file = dir.filePath(QStringLiteral("qzData.dat"));
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), file);
        // The copy is made owner-writable, because it may carry the source file's permissions.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        App::Database::setProgramFile(file);
    }
};

// Category ids are consecutive: c = 7 gives 50010007.
qint64 cidOf(int c) { return 50010000 + c; }

// Category c: properties p0..p29 (p0 the brand, the first five required), 40 values each.
void storeCategories(App::Database &db)
{
    Props::PropertyStore store(db);
    for (int c = 0; c < kCategories; ++c) {
        QList<Props::PropName> names;
        QList<Props::PropValue> values;
        for (int p = 0; p < kPropsPerCategory; ++p) {
            Props::PropName n;
            n.cid = cidOf(c);
            // Property 0 takes the brand pid and the others take 100000+p, so pids stay unique
            // within a category.
            n.pid = p == 0 ? Props::kBrandPid : 100000 + p;
            n.prop_name = p == 0 ? QStringLiteral("品牌") : QStringLiteral("属性%1").arg(p);
            n.is_enum_prop = true;
            n.must = p < 5;
            n.is_key_prop = p == 0;
            names << n;
            // The value with index v of property p gets the id p*1000+v, for example 3040 for
            // property 3, value 40.
            for (int v = 0; v < kValuesPerProp; ++v)
                values << Props::PropValue{cidOf(c), QStringLiteral("值%1_%2").arg(p).arg(v), {}, n.prop_name, n.pid, v,
                                           qint64(p) * 1000 + v};
        }
        store.replaceNames(cidOf(c), names);
        store.replaceValues(cidOf(c), values);
        // Marks each category as downloaded after its names and values are stored.
        store.markDownloaded(cidOf(c));
    }
}

void storeItems(App::Database &db)
{
    // A single transaction covers all 10,000 inserts, which keeps setup from committing row by
    // row.
    App::Transaction tx(db);
    for (int n = 0; n < kItems; ++n) {
        // Brands cycle through values 0..6. Properties 1..8 use (n+p)%45 while only 0..39 are
        // stored: n=40, p=1 gives value 41, which no category knows.
        QString text = QStringLiteral("品牌=值0_%1;").arg(n % 7);
        for (int p = 1; p < 9; ++p)
            text += QStringLiteral("属性%1=值%1_%2;").arg(p).arg((n + p) % 45);   // some values are unknown
        // These two names appear in no stored category.
        text += QStringLiteral("保质期=12个月;商家编码=A%1").arg(n);
        App::appendRow(db, QStringLiteral("ItemInfo"),
                       {{QStringLiteral("ShopID"), kShop},
                        {QStringLiteral("category"), QString::number(cidOf(n % kCategories))},
                        {QStringLiteral("propertiesStr"), text},
                        {QStringLiteral("SellProperties"), QStringLiteral("1627207:28341;1627207:28320;20509:28314;")}});
    }
    tx.commit();
}

// Empties the columns the update writes, so every timed run rewrites all items instead of finding
// them done.
void clearProperties(App::Database &db)
{
    db.exec(QStringLiteral("UPDATE ItemInfo SET properties='', User_Input_ID='', User_Input_Value='' WHERE ShopID=?"),
            {kShop});
}

void BM_UpdateShopProperties(benchmark::State &state)
{
    Folder folder;
    App::Database &db = App::db();
    storeCategories(db);
    storeItems(db);
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearProperties(db);
        state.ResumeTiming();
        // Only the last iteration's count is kept. It must equal kItems, or the run is reported as
        // skipped.
        changed = Props::updateShopProperties(db, kShop, {}).changed;
    }
    if (changed != kItems)
        state.SkipWithError("not every item was rewritten");
    // A rate counter: items times iterations, divided by the elapsed time.
    state.counters["items/s"] = benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpdateShopProperties)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The reference: the sqlite3 shell rewriting the same rows with one statement.
void BM_Sqlite3OneUpdate(benchmark::State &state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    Folder folder;
    storeItems(App::db());
    App::Database::setProgramFile(QString());   // the shell has the file to itself
    for (auto _ : state) {
        QProcess p;
        // One statement setting constant values on all the shop's rows. Nothing is looked up per
        // item.
        p.start(sqlite3, {folder.file, QStringLiteral("UPDATE ItemInfo SET properties='20000:1;', "
                                                      "User_Input_ID='20000', User_Input_Value='x' WHERE ShopID='%1';")
                                           .arg(kShop)});
        // A shell that has not finished within 60 s, or that exits with an error, marks the run as
        // skipped.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_Sqlite3OneUpdate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
