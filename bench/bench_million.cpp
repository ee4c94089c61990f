// A seller's database of a million items (100 shops: one of 100,000 items,
// 99 of 10,000), generated once by gen_million: start-up to the main window,
// the tree counts, showing and deleting shops, the repeat filter and PaiPai's
// duplicate check over every stored item, the export of a 10,000-item shop
// (pictures against `cp`, records against `sqlite3`), the import of its
// records against `sqlite3` inserting them, and the database file's size.
//
// Run each benchmark in its own process (scripts/bench-million.sh does), so
// that the peak memory counters are that benchmark's own.
//   bench_million --migrate        brings the folder to the current schema, timed
//   bench_million --startup-child  (internal) one program start, as main() does it
#include "BenchMain.h"
#include "ProcessMemory.h"
#include "Million.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"
#include "app/Schema.h"
#include "app/ShopStore.h"
#include "app/ShopTreeModel.h"
#include "app/ui/SingleWindow.h"
#include "app/ui/WidgetPrompt.h"
#include "download/registry/Marketplaces.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/ListItemFilter.h"
#include "export/ExportPaths.h"
#include "export/ImportJob.h"
#include "export/ItemRow.h"
#include "export/PackageFile.h"
#include "export/TExportCSV2015_thr.h"
#include "export/TaobaoPackage.h"
#include "web/Accounts.h"
#include "web/NetSettings.h"
#include "web/engine/EngineNet.h"
#include "web/engine/EngineSetup.h"
#include "window/FmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString databaseFile() { return Million::folder() + QStringLiteral("/qzData.dat"); }

// The generated folder as the program folder; its shops in tree order.
const QList<App::TShop> &million()
{
    // Runs once and binds the generated folder and database before any App::db() use. Every
    // benchmark calls haveMillion first, and that call is what performs this set-up.
    static const QList<App::TShop> shops = [] {
        App::setAppPath(Million::folder());
        App::Database::setProgramFile(databaseFile());
        return App::ShopStore(App::db()).list();
    }();
    return shops;
}

bool haveMillion(benchmark::State &state)
{
    // Fewer shops than Million::kShops means the folder has not been generated.
    if (million().size() < Million::kShops) {
        state.SkipWithError("no generated database: run gen_million first");
        return false;
    }
    return true;
}

// Keeps the operating system's cache warm: the figures are for a warm cache.
void readShop(const QString &shopId)
{
    // Reads every list row and discards it; only the disk reads matter.
    App::ItemStore(App::db()).forEachListRow(shopId, [](App::ItemStore::ListRow &&) {});
}

struct Window {
    ::Window::TFmMain w;
    Window()
    {
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
    }
    void clickShop(int row)
    {
        QTreeView *tree = w.shopTree();
        // The row is scrolled into view first, because visualRect returns an empty rectangle for a
        // row out of view.
        tree->scrollTo(tree->model()->index(row, 0));
        const QRect r = tree->visualRect(tree->model()->index(row, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
};

// From program start to the shown main window with its shop tree: this
// program started again with --startup-child, which does what main() does.
void BM_StartUp(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    double peak = 0;
    // Starts the child and reads its output until "shops " appears, or until 30 s pass without
    // output. The time is taken at that point, before the child exits, so shutdown is not timed.
    auto once = [&](bool timed) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--startup-child")});
        QElapsedTimer timer;
        timer.start();
        child.start();
        QByteArray out;
        while (!out.contains("shops ") && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        const double seconds = timer.nsecsElapsed() / 1e9;
        child.waitForFinished(30000);
        out += child.readAllStandardOutput();
        // The child prints "shops N peak X". For example, "shops 100 peak 412.3" gives 100 shops
        // and a peak of 412.3 MB.
        const QList<QByteArray> words = out.simplified().split(' ');
        if (words.size() < 4 || words[1].toInt() != Million::kShops)
            state.SkipWithError("the window did not show every shop");
        else
            peak = std::max(peak, words[3].toDouble());
        // The warm-up run is not timed, but its peak still counts toward peak_MB.
        if (timed)
            state.SetIterationTime(seconds);
    };
    once(false);   // warm cache
    for (auto _ : state)
        once(true);
    state.counters["peak_MB"] = peak;
}
// Manual time takes only the seconds reported per iteration. Five repetitions are reduced to their
// aggregates.
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Follows the program's start-up order: the browser engine is prepared before QApplication exists,
// and the network settings before the engine proxy. Any early return prints nothing, so BM_StartUp
// reports an error.
int startupChild(int argc, char **argv)
{
    // main() of the program, with the generated folder as program folder.
    Web::prepareBrowserEngine();
    QApplication app(argc, argv);
    App::setAppPath(Million::folder());
    Web::initNetSettings();
    Web::applyEngineProxy(Web::netSettings());
    App::WidgetPrompt prompt;
    App::PromptGuard promptGuard(&prompt);
    App::SingleWindow single(App::AppPath());
    if (!single.acquire())
        return 1;
    const Web::ProcessHostGate hostGate;
    const Web::ProcessAccounts accounts(Download::accountService());
    App::PicturePool pictures;
    ::Window::TFmMain window;
    prompt.setParent(&window);
    if (!window.FormCreate())
        return 1;
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.shopTree()->viewport()->repaint();
    // This line's format is what BM_StartUp parses; flushing makes it reach the parent before the
    // child exits.
    std::printf("shops %d peak %.1f\n", window.shopModel()->rowCount(), Bench::peakMegabytes());
    std::fflush(stdout);
    return 0;
}

// The tree half of LoadData: every shop with its item count.
void BM_TreeCounts(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    App::ShopTreeModel tree;
    (void)tree.reload(App::db());
    for (auto _ : state) {
        const QString error = tree.reload(App::db());
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    }
    qint64 items = 0;
    // The per-shop item counts must add up to the whole generated total.
    for (const App::TShop &s : tree.shops())
        items += s.ItemCount;
    if (items != Million::kTotalItems)
        state.SkipWithError("wrong item total");
    state.counters["items"] = double(items);
}
BENCHMARK(BM_TreeCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// From the click on a shop's node to the painted list.
void showShop(benchmark::State &state, int shop, int items)
{
    if (!haveMillion(state))
        return;
    // Reads the shop first so the cache is warm, and takes the resident size before the window
    // exists.
    readShop(million()[shop].ShopID);
    const double before = Bench::residentMegabytes();
    Window win;
    for (auto _ : state) {
        state.PauseTiming();
        win.w.LoadData();   // nothing shown: the next click lists the shop
        state.ResumeTiming();
        win.clickShop(shop);
        win.w.itemList()->viewport()->repaint();
    }
    if (win.w.itemModel()->rowCount() != items)
        state.SkipWithError("the shop did not list every item");
    state.counters["items"] = items;
    state.counters["peak_MB"] = Bench::peakMegabytes();
    // Growth in resident memory since before the window, so it includes the window itself.
    state.counters["list_MB"] = Bench::residentMegabytes() - before;
}
// Indexes follow million()'s tree order: row 2 is a 10,000-item shop and row 0 the 100,000-item
// one.
void BM_ShowShop10k(benchmark::State &state) { showShop(state, 2, Million::kShopItems); }
void BM_ShowShop100k(benchmark::State &state) { showShop(state, 0, Million::kBigShopItems); }
BENCHMARK(BM_ShowShop10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ShowShop100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A copy of a 10,000-item shop, to be deleted.
QString copyOfShop(const App::TShop &from)
{
    App::Database &db = App::db();
    App::NewShop n;
    n.ShopName = QStringLiteral("待删除的店铺");
    n.createLogFolder = false;
    const App::TShop shop = App::ShopStore(db).create(n);
    QStringList columns;
    {
        App::Query q(db, QStringLiteral("SELECT * FROM ItemInfo LIMIT 1"));
        for (int c = 0; c < q.columnCount(); ++c)
            if (q.columnName(c).compare(QLatin1String("id"), Qt::CaseInsensitive) != 0
                && q.columnName(c).compare(QLatin1String("ShopID"), Qt::CaseInsensitive) != 0)
                columns << q.columnName(c);
    }
    const QString list = columns.join(u',');
    // Both %1 take the same column list. ORDER BY id keeps the source shop's row order in the
    // copy.
    db.exec(QStringLiteral("INSERT INTO ItemInfo (ShopID,%1) SELECT ?,%1 FROM ItemInfo WHERE ShopID=? ORDER BY id")
                .arg(list),
            {shop.ShopID, from.ShopID});
    return shop.ShopID;
}

// The shop and its 10,000 rows, then the tree reloaded (as the window does).
void BM_DeleteShop10k(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    App::ShopTreeModel tree;
    for (auto _ : state) {
        state.PauseTiming();
        // Making the copy is untimed; only the deletion and the tree reload are measured.
        const QString shopId = copyOfShop(million()[3]);
        state.ResumeTiming();
        App::ShopTreeModel::deleteShop(App::db(), shopId);
        (void)tree.reload(App::db());
        state.PauseTiming();
        // Removing the data folder is untimed and keeps the disk free between runs.
        QDir(App::shopDataDir(shopId)).removeRecursively();
        state.ResumeTiming();
    }
    // The tree must be back at Million::kShops after each deletion.
    if (tree.rowCount() != Million::kShops)
        state.SkipWithError("the copy is still listed");
}
BENCHMARK(BM_DeleteShop10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// List entries of a walk: half of them stored before (refused), half new.
QStringList entries(int count)
{
    // The fixed seed 7 gives the same list on every run. An even i gives 600000000000 + serial ×
    // 7919 and an odd i adds 3, so serial 10 gives 600000079190 and 600000079193. The checks below
    // expect exactly half to be stored.
    QStringList urls;
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        const qint64 serial = rng.bounded(Million::kTotalItems);
        const qint64 id = 600000000000LL + serial * 7919 + (i % 2 ? 3 : 0);
        urls << QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(id);
    }
    return urls;
}

Taobao::DownloadOptions repeatOptions()
{
    Taobao::DownloadOptions o;
    o.NoRepeat = true;
    o.RepeatFilterPrice = true;
    return o;
}

// Set-up: from a new filter to its first verdict (the stored items are read then).
void BM_RepeatFilterSetUp(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    const QString url = entries(1).first();
    const Taobao::DownloadOptions o = repeatOptions();
    Bench::setUpWithGrowth(state, &Bench::residentMegabytes, [&] {
        auto filter = std::make_unique<Taobao::ListItemFilter>(o);
        QString message;
        // The first verdict is included, because the filter reads the stored items at that point.
        benchmark::DoNotOptimize(filter->accept(url, QString(), 0, QString(), {}, &message, {}));
        // The filter is returned so that it outlives the factory call.
        return filter;
    });
}
BENCHMARK(BM_RepeatFilterSetUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RepeatFilterPerEntry(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    Taobao::ListItemFilter filter(repeatOptions());
    const QStringList urls = entries(4096);
    QString message;
    int refused = 0;
    // An untimed pass that makes sure the stored items are loaded and checks that exactly half of
    // the entries are refused.
    for (const QString &url : urls)
        refused += filter.accept(url, QString(), 0, QString(), {}, &message, {}) ? 0 : 1;
    if (refused != urls.size() / 2)
        state.SkipWithError("not every stored entry was refused");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.accept(urls[i], QString(), 0, QString(), {}, &message, {}));
        // Cycles through all 4096 entries, so the timed loop keeps seeing the same half-stored
        // mix.
        i = (i + 1) % urls.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatFilterPerEntry)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// PaiPai's duplicate check: the stored items by ItemID, one look-up per entry
// (as DownloadThread::IsDuplicate asks).
using StoredIds = App::ItemIdLookup;

void BM_PaiPaiDuplicateSetUp(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    Bench::setUpWithGrowth(state, &Bench::residentMegabytes, [] {
        auto stored = std::make_unique<StoredIds>(App::db());
        benchmark::DoNotOptimize(stored->contains(QStringLiteral("600000000000")));
        return stored;
    });
}
BENCHMARK(BM_PaiPaiDuplicateSetUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PaiPaiDuplicatePerEntry(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    // Building the look-up is untimed here; BM_PaiPaiDuplicateSetUp times it.
    StoredIds stored(App::db());
    QStringList ids;
    for (const QString &url : entries(4096))
        ids << url.mid(url.indexOf(u'=') + 1);
    int found = 0;
    for (const QString &id : ids)
        found += stored.contains(id) ? 1 : 0;
    if (found != ids.size() / 2)
        state.SkipWithError("not every stored entry was found");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stored.contains(ids[i]));
        i = (i + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaiPaiDuplicatePerEntry)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

QList<Export::TExportCSV2015_thr::ListEntry> entriesOf(const QString &shopId)
{
    QList<Export::TExportCSV2015_thr::ListEntry> list;
    // Lists every id of the shop, each with true as its second field.
    for (qint64 id : App::ItemStore(App::db()).idsOfShop(shopId))
        list.append({id, true});
    return list;
}

QString scratch(const QString &name)
{
    return Million::folder() + QStringLiteral("/scratch/") + name;
}

// Deletes the folder and flushes the file system, so writes from the previous step do not spill
// into the next timed step.
void removeOutput(const QString &dir)
{
    QDir(dir).removeRecursively();
    ::sync();
}

// The export job of the shop whose pictures exist, each run paired with `cp`
// of its picture folder right before it. Time is the export's.
void BM_ExportPicturesVsCp(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    const App::TShop &shop = million()[Million::kExportShop];
    const auto list = entriesOf(shop.ShopID);
    const QString out = scratch(QStringLiteral("job"));
    const QString cpOut = scratch(QStringLiteral("cp"));
    // The paths are single-quoted for the shell that std::system starts.
    const QByteArray cmd =
        QStringLiteral("cp -r '%1' '%2/pics'").arg(App::shopDataDir(shop.ShopID), cpOut).toLocal8Bit();
    double cpSeconds = 0, exportSeconds = 0;
    int run = 0;
    // cp runs first and is timed separately; only the export's seconds go to SetIterationTime.
    for (auto _ : state) {
        removeOutput(cpOut);
        QDir().mkpath(cpOut);
        QElapsedTimer timer;
        timer.start();
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("cp failed");
        cpSeconds += timer.nsecsElapsed() / 1e9;
        removeOutput(cpOut);
        removeOutput(out);
        // run++ gives each run its own file name, such as TB0.csv and TB1.csv.
        const Export::PathCheck check = Export::checkSavePath(out + QStringLiteral("/TB%1.csv").arg(run++), false);
        Export::TExportCSV2015_thr job;
        job.setSavePath(check.savePath);
        job.setIMGPath(check.pictureDir);
        job.setShop(shop);
        job.setEntries(list);
        timer.restart();
        job.runHere();
        const double seconds = timer.nsecsElapsed() / 1e9;
        exportSeconds += seconds;
        state.SetIterationTime(seconds);
        // A single failed picture fails the run, even if the outcome is Exported.
        if (job.outcome() != Export::TExportCSV2015_thr::Outcome::Exported || job.pictureFailures() > 0)
            state.SkipWithError("export failed");
        removeOutput(out);
    }
    state.counters["cp_s"] = cpSeconds / state.iterations();
    state.counters["export_s"] = exportSeconds / state.iterations();
    // For example, an export of 6 s against a cp of 4 s gives 1.5.
    state.counters["export_over_cp"] = exportSeconds / cpSeconds;
}
BENCHMARK(BM_ExportPicturesVsCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The export's records alone (rows read as the job reads them, package text,
// file) of a 10,000-item shop, paired with sqlite3 selecting the same rows to a file.
QString writeRecords(const App::TShop &shop, const QString &file)
{
    // Writes the header and then one package line per row, read in ascending id order. It returns
    // the writer's error text on failure and an empty string on success. Entries that the reader
    // cannot seek to are skipped.
    Export::TaobaoPackage package({shop.ShopID, false, false}, {}, QFileInfo(file).absolutePath() + u'/');
    App::ItemStore store(App::db());
    App::ItemStore::RowReader reader(store, {}, App::ItemStore::Order::Ascending);
    const App::Query &select = reader.query();
    const auto columns = std::make_shared<const Export::ItemColumns>(select);
    Export::PackageWriter writer(file, Export::SaveEncoding::Unicode);
    if (!writer.open() || !writer.addLine(Export::TaobaoPackage::headerText()))
        return writer.errorText();
    for (const auto &entry : entriesOf(shop.ShopID)) {
        if (!reader.seek(entry.id))
            continue;
        if (!writer.addLine(package.itemLine(Export::ItemRow(select, columns)).text))
            return writer.errorText();
    }
    reader.finish();
    if (!writer.commit())
        return writer.errorText();
    return {};
}

void BM_ExportRecordsVsSqlite3(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    const App::TShop &shop = million()[4];
    QDir().mkpath(scratch(QString()));
    const QString file = scratch(QStringLiteral("records.csv"));
    // sqlite3 writes every column of the shop's rows, in id order, to a CSV file of its own.
    const QByteArray cmd = QStringLiteral("sqlite3 -csv '%1' \"SELECT * FROM ItemInfo WHERE ShopID='%2' ORDER BY id\" > '%3'")
                               .arg(databaseFile(), shop.ShopID, scratch(QStringLiteral("sqlite3.csv")))
                               .toLocal8Bit();
    double refSeconds = 0, ownSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("sqlite3 failed");
        refSeconds += timer.nsecsElapsed() / 1e9;
        timer.restart();
        const QString error = writeRecords(shop, file);
        const double seconds = timer.nsecsElapsed() / 1e9;
        ownSeconds += seconds;
        state.SetIterationTime(seconds);
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    }
    QFile::remove(file);
    QFile::remove(scratch(QStringLiteral("sqlite3.csv")));
    // Uses the mean own time per run; 10,000 items in 0.5 s gives 20,000 records per second.
    state.counters["records_per_s"] = Million::kShopItems / (ownSeconds / state.iterations());
    state.counters["sqlite3_s"] = refSeconds / state.iterations();
    state.counters["over_sqlite3"] = ownSeconds / refSeconds;
}
BENCHMARK(BM_ExportRecordsVsSqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same rows as one script of INSERT statements for sqlite3 (one transaction).
QString insertScript(const App::TShop &shop)
{
    // Writes one INSERT per row of the shop between BEGIN and COMMIT, and returns the path, or an
    // empty string if the file cannot be opened. Column 0 is left out, and any non-null value in
    // the next column is replaced by 'sqlite3-copy'.
    const QString path = scratch(QStringLiteral("insert.sql"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("BEGIN;\n");
    App::Query q(App::db(), QStringLiteral("SELECT * FROM ItemInfo WHERE ShopID=? ORDER BY id"), {shop.ShopID});
    QStringList names;
    for (int c = 1; c < q.columnCount(); ++c)
        names << q.columnName(c);
    const QByteArray head = "INSERT INTO ItemInfo (" + names.join(u',').toUtf8() + ") VALUES (";
    while (q.next()) {
        QByteArray line = head;
        for (int c = 1; c < q.columnCount(); ++c) {
            const QVariant v = q.value(c);
            if (c > 1)
                line += ',';
            if (!v.isValid() || v.isNull())
                line += "NULL";
            else if (c == 1)
                line += "'sqlite3-copy'";
            else if (v.typeId() == QMetaType::QString) {
                // %Q wraps the text in single quotes and doubles any inner quote; the buffer must
                // go back through sqlite3_free.
                char *quoted = sqlite3_mprintf("%Q", v.toString().toUtf8().constData());
                line += quoted;
                sqlite3_free(quoted);
            } else
                line += v.toString().toUtf8();
        }
        f.write(line + ");\n");
    }
    f.write("COMMIT;\n");
    return path;
}

// Import of the records of a 10,000-item shop (the package the export writes)
// into a new shop, paired with sqlite3 inserting the same rows.
void BM_ImportRecordsVsSqlite3(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    const App::TShop &shop = million()[4];
    QDir().mkpath(scratch(QStringLiteral("import")));
    const QString package = scratch(QStringLiteral("import/TB.csv"));
    // The package is written once, before timing, by the same path the export benchmark uses.
    if (const QString error = writeRecords(shop, package); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString script = insertScript(shop);
    const QByteArray cmd = QStringLiteral("sqlite3 '%1' < '%2'").arg(databaseFile(), script).toLocal8Bit();
    double refSeconds = 0, ownSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("sqlite3 failed");
        refSeconds += timer.nsecsElapsed() / 1e9;
        // Removes sqlite3's rows after each run so they do not build up; this falls before the
        // timer restarts.
        App::db().exec(QStringLiteral("DELETE FROM ItemInfo WHERE ShopID='sqlite3-copy'"));
        Export::ImportJob job;
        job.setFile(package);
        timer.restart();
        job.runHere();
        const double seconds = timer.nsecsElapsed() / 1e9;
        ownSeconds += seconds;
        state.SetIterationTime(seconds);
        if (job.outcome() != Export::ImportJob::Outcome::Imported || job.importedCount() != Million::kShopItems)
            state.SkipWithError("import failed");
        // Removes the imported shop and its folder, so every run imports into a new shop and the
        // item total stays the same.
        App::ShopStore(App::db()).remove(job.shopId());
        QDir(App::shopDataDir(job.shopId())).removeRecursively();
    }
    QDir(scratch(QStringLiteral("import"))).removeRecursively();
    QFile::remove(script);
    state.counters["records_per_s"] = Million::kShopItems / (ownSeconds / state.iterations());
    state.counters["sqlite3_s"] = refSeconds / state.iterations();
    state.counters["over_sqlite3"] = ownSeconds / refSeconds;
}
BENCHMARK(BM_ImportRecordsVsSqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The file: its size, bytes per item, and its size over the bytes of the texts it stores.
void BM_FileSize(benchmark::State &state)
{
    if (!haveMillion(state))
        return;
    App::Database &db = App::db();
    double fileBytes = 0, textBytes = 0, items = 0;
    for (auto _ : state) {
        // File size is page count × page size; for example, 250,000 pages of 4096 bytes give 1,024
        // MB.
        fileBytes = db.scalar(QStringLiteral("PRAGMA page_count")).toDouble()
                    * db.scalar(QStringLiteral("PRAGMA page_size")).toDouble();
        QStringList sums;
        // Sums the stored bytes of every TEXT column. CAST to BLOB makes length count bytes rather
        // than characters, and ifnull turns an all-null column into 0.
        App::Query cols(db, QStringLiteral("SELECT name FROM pragma_table_info('ItemInfo') WHERE type LIKE 'TEXT%'"));
        while (cols.next())
            sums << QStringLiteral("ifnull(sum(length(CAST([%1] AS BLOB))),0)").arg(cols.text(0));
        textBytes = db.scalar(QStringLiteral("SELECT %1 FROM ItemInfo").arg(sums.join(u'+'))).toDouble();
        items = db.scalar(QStringLiteral("SELECT count(*) FROM ItemInfo")).toDouble();
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["text_MB"] = textBytes / 1e6;
    state.counters["bytes_per_item"] = fileBytes / items;
    state.counters["file_over_text"] = fileBytes / textBytes;
    state.counters["page_size"] = db.scalar(QStringLiteral("PRAGMA page_size")).toDouble();
}
BENCHMARK(BM_FileSize)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Times the schema upgrade, deletes only the backups it created, then rebuilds the pages. It exits
// with 0 only if the page rebuild is Done or NotNeeded.
int migrate(int argc, char **argv)
{
    QApplication app(argc, argv);
    App::setAppPath(Million::folder());
    App::Database::setProgramFile(databaseFile());
    QElapsedTimer timer;
    timer.start();
    // Backups that already exist are recorded first, so only new ones are deleted.
    const QStringList backups = QDir(Million::folder()).entryList({QStringLiteral("qzData.dat.bak-*")});
    try {
        const int applied = App::Schema::UpgradeSchema(App::db());
        std::printf("migrations: %d statements in %.1f s\n", applied, timer.nsecsElapsed() / 1e9);
    } catch (const App::DbError &e) {
        std::printf("migration failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    // The copy taken before the migrations is the generated data again: the
    // disk is wanted for the page rebuild.
    for (const QString &name : QDir(Million::folder()).entryList({QStringLiteral("qzData.dat.bak-*")}))
        if (!backups.contains(name))
            QFile::remove(Million::folder() + u'/' + name);
    const App::Schema::PageSizeChange pages = App::Schema::enlargePages(App::db());
    std::printf("page rebuild: outcome %d, %.1f s, file %.0f MB, needed free %.0f MB%s%s\n", int(pages.outcome),
                pages.seconds, pages.fileBytes / 1e6, pages.neededBytes / 1e6, pages.message.isEmpty() ? "" : ": ",
                qPrintable(pages.message));
    return pages.outcome == App::Schema::PageSizeChange::Outcome::Done
            || pages.outcome == App::Schema::PageSizeChange::Outcome::NotNeeded
        ? 0
        : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The child and migrate modes are picked by the first argument; anything else runs the
    // benchmarks.
    if (argc > 1 && qstrcmp(argv[1], "--startup-child") == 0)
        return startupChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--migrate") == 0)
        return migrate(argc, argv);
    return Bench::run(argc, argv);
}
