// The repeat filter of a list walk over a shop of 100,000 stored items: one
// list entry judged against the stored rows (the lookup the filter makes per
// entry), the index built once per run, and the plain walk it replaces.
#include "BenchMain.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/ListItemFilter.h"

#include <QRandomGenerator>

namespace {

constexpr int kStored = 100000;

QList<Taobao::StoredItem> storedShop()
{
    QList<Taobao::StoredItem> items;
    items.reserve(kStored);
    for (int i = kStored; i-- > 0;)
        items.append({QString::number(600000000000LL + qint64(i) * 7919), QStringLiteral("连衣裙 新款 %1").arg(i),
                      double(i % 500), QStringLiteral("//img.alicdn.com/bao/uploaded/i1/TB1%1.jpg").arg(i)});
    return items;
}

// Half the entries were stored before (same title: refused), half are new.
QStringList entries()
{
    QStringList urls;
    QRandomGenerator rng(7);
    for (int i = 0; i < 4096; ++i) {
        const qint64 n = rng.bounded(kStored);
        const qint64 id = 600000000000LL + n * 7919 + (i % 2 ? 1 : 0);
        urls << QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(id);
    }
    return urls;
}

void BM_RepeatFilterPerEntry(benchmark::State &state)
{
    Taobao::DownloadOptions o;
    o.NoRepeat = true;
    o.RepeatFilterPrice = true;
    Taobao::ListItemFilter filter(o);
    filter.setStoredItems(storedShop());
    const QStringList urls = entries();
    QString message;
    qsizetype i = 0;
    for (auto _ : state) {
        const bool accepted = filter.accept(urls[i], QString(), 0, QString(), {}, &message, {});
        benchmark::DoNotOptimize(accepted);
        i = (i + 1) % urls.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatFilterPerEntry);

// The index lookup alone, without the address parsing around it.
void BM_RepeatFilterLookup(benchmark::State &state)
{
    const Taobao::StoredItemIndex index(storedShop());
    QStringList ids;
    for (const QString &url : entries())
        ids << url.mid(url.indexOf(u'=') + 1);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.newestStartingWith(ids[i]));
        i = (i + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatFilterLookup);

// Reference: the walk over every stored row, newest first, that the index replaces.
void BM_RepeatFilterLinearScanReference(benchmark::State &state)
{
    const QList<Taobao::StoredItem> items = storedShop();
    QStringList ids;
    for (const QString &url : entries())
        ids << url.mid(url.indexOf(u'=') + 1);
    qsizetype i = 0;
    for (auto _ : state) {
        const Taobao::StoredItem *found = nullptr;
        for (const Taobao::StoredItem &s : items)
            if (s.ItemID.startsWith(ids[i], Qt::CaseInsensitive)) {
                found = &s;
                break;
            }
        benchmark::DoNotOptimize(found);
        i = (i + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatFilterLinearScanReference);

void BM_RepeatFilterIndexBuild(benchmark::State &state)
{
    const QList<Taobao::StoredItem> items = storedShop();
    for (auto _ : state) {
        Taobao::StoredItemIndex index(items);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_RepeatFilterIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
