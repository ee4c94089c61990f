// The repeat filter of the custom sites ("过滤已经下载过的") over 200,000
// stored items: its set-up at the first question and one list entry judged
// (by address, then by item code), through the item indexes, against the
// copy of every stored address and ItemID it used to make.
#include "BenchMain.h"
#include "ProcessMemory.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <memory>
#include <QTemporaryDir>

namespace {

// The stored rows are numbered 0 to 199,999. entries() also uses numbers from kStored upward, for
// items that were never stored.
constexpr int kStored = 200000;

QString address(int n)
{
    // The number is offset by 500,000,000, so every address in use has the same digit count. For
    // example, address(3) gives ".../item/500000003/".
    return QStringLiteral("http://book.kongfz.com/item/%1/").arg(500000000 + n);
}

QString code(int n)
{
    // The code is built on the same offset number as address(n), so a stored row's address and
    // code share n. For example, code(3) is "KFZ500000003".
    return QStringLiteral("KFZ%1").arg(500000000 + n);
}

// A program folder whose database holds the stored items (made once).
void storedItems()
{
    // Both statics live until the program exits. Each benchmark calls storedItems(), but the
    // lambda runs and fills the folder only on the first call.
    static QTemporaryDir dir;
    static const bool made = [] {
        App::setAppPath(dir.path());
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
        App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
        App::ItemStore store(App::db());
        // A single transaction covers all 200,000 appends and is committed once they are done.
        App::Transaction t(App::db());
        // The values in each append() follow this column order. ShopID is the same for every row.
        App::ItemStore::Appender rows(store, {QStringLiteral("ShopID"), QStringLiteral("ItemID"), QStringLiteral("ItemURL"),
                                              QStringLiteral("title")});
        for (int n = 0; n < kStored; ++n)
            rows.append({QStringLiteral("20240101000000000"), code(n), address(n), QStringLiteral("论语集注 第%1册").arg(n)});
        t.commit();
        return true;
    }();
    Q_UNUSED(made);
}

// Entries of a list page: half stored before (every fourth by its code only), half new.
struct Entry {
    QString url;
    QString code;
};
// Seed 11 gives the same 4096 entries on every run. Odd i gives an item never stored. An i
// divisible by 4 gives a stored code under an address that was never stored. Any other even i
// gives a stored address. So i=0 is found by code only, i=1 is new, i=2 is found by address and
// i=3 is new.
QList<Entry> entries()
{
    QList<Entry> list;
    QRandomGenerator rng(11);
    for (int i = 0; i < 4096; ++i) {
        const int n = int(rng.bounded(kStored));
        if (i % 2)
            list.append({address(kStored + n), code(kStored + n)});
        else if (i % 4 == 0)
            list.append({QStringLiteral("http://book.kongfz.com/item/x%1/").arg(n), code(n)});
        else
            list.append({address(n), code(n)});
    }
    return list;
}

// Each row's ItemURL and ItemID go into one shared set, so a question about either finds the row.
QSet<QString> copyOfEveryRow()
{
    QSet<QString> stored;
    App::ItemStore(App::db()).forEachNewestFirst({QStringLiteral("ItemURL"), QStringLiteral("ItemID")},
                                                 [&stored](const App::Query &q) {
                                                     stored.insert(q.text(0));
                                                     stored.insert(q.text(1));
                                                     return true;
                                                 });
    // The empty string is removed, so an entry with an empty address or code is not counted as
    // found through a row that lacks one.
    stored.remove(QString());
    return stored;
}

void BM_SiteRepeatSetUpIndex(benchmark::State &state)
{
    storedItems();
    // The lambda builds the index and answers one address question. That first question therefore
    // falls inside the measured set-up.
    Bench::setUpWithGrowth(state, &Bench::trimmedResidentMegabytes, [] {
        auto lookup = std::make_unique<App::ItemIdLookup>(App::db());
        benchmark::DoNotOptimize(lookup->containsUrl(address(1)));
        return lookup;
    });
}
// Each repetition builds the index only once. Five repetitions are run, and only their aggregates
// are reported.
BENCHMARK(BM_SiteRepeatSetUpIndex)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Reference: the copy the filter made before.
void BM_SiteRepeatSetUpCopyReference(benchmark::State &state)
{
    storedItems();
    Bench::setUpWithGrowth(state, &Bench::trimmedResidentMegabytes, [] {
        QSet<QString> stored = copyOfEveryRow();
        benchmark::DoNotOptimize(stored.contains(address(1)));
        return stored;
    });
}
BENCHMARK(BM_SiteRepeatSetUpCopyReference)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SiteRepeatPerEntryIndex(benchmark::State &state)
{
    storedItems();
    App::ItemIdLookup lookup(App::db());
    const QList<Entry> list = entries();
    qsizetype i = 0;
    for (auto _ : state) {
        const Entry &e = list[i];
        // The code is asked only when the address is not found, as the filter does. i wraps, so
        // the 4096 entries are used in turn.
        benchmark::DoNotOptimize(lookup.containsUrl(e.url) || lookup.contains(e.code));
        i = (i + 1) % list.size();
    }
    // Each iteration judges exactly one entry.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiteRepeatPerEntryIndex)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SiteRepeatPerEntryCopyReference(benchmark::State &state)
{
    storedItems();
    const QSet<QString> stored = copyOfEveryRow();
    const QList<Entry> list = entries();
    qsizetype i = 0;
    for (auto _ : state) {
        const Entry &e = list[i];
        benchmark::DoNotOptimize(stored.contains(e.url) || stored.contains(e.code));
        i = (i + 1) % list.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiteRepeatPerEntryCopyReference)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
