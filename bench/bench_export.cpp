// Export of a large shop: the package text on its own, and the whole export
// job (rows from the database, text, 5 pictures per item copied) against `cp`
// of the same picture files.
//
// Scale with environment variables (defaults: the target case):
//   KARVELO_BENCH_ITEMS   items in the shop            (10000)
//   KARVELO_BENCH_PIC_KB  size of each picture in KB    (100)
//   KARVELO_BENCH_DIR     where the temporary program folder goes (system temp)
// 10000 items x 5 pictures x 100 KB need about 15 GB free while running.
#include "BenchMain.h"
#include "../tests/export/ExportFixture.h"

#include "app/Database.h"
#include "export/ExportPaths.h"
#include "export/ItemRow.h"
#include "export/PackageFile.h"
#include "export/TExportCSV2015_thr.h"
#include "export/TaobaoPackage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>
#include <memory>

namespace {

constexpr int kPicturesPerItem = 5;

int envInt(const char *name, int def)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : def;
}

QVariantMap itemValues(int n)
{
    const QString itemId = QString::number(600000000000LL + n);
    QString desc;
    for (int i = 0; i < 12; ++i)
        desc += QStringLiteral("<p>宝贝详情第%1段：纯棉面料，舒适透气，\"经典\"款式。</p>\r\n<img src=\"https://img.example.com/%2_%1.jpg\">")
                    .arg(i)
                    .arg(itemId);
    QString picList;
    for (int p = 0; p < kPicturesPerItem; ++p)
        picList += itemId + u'_' + QString::number(p) + QStringLiteral(".jpg;");
    return {{"ItemID", itemId},
            {"title", QStringLiteral("2026新款纯棉短袖T恤男士宽松半袖 %1号").arg(n)},
            {"category", 50000436},
            {"price", 59.9 + n % 7},
            {"quantity", 200},
            {"prov", "浙江"},
            {"City", "杭州"},
            {"auctionType", "b"},
            {"description", desc},
            {"properties", "20000:29534;20021:105255;122216347:728146012;"},
            {"SellProperties", "1627207:28341;1627207:28320;20509:28314;20509:28315;20509:28316;"},
            {"SellProperties_Name", "1627207:28341:黑色;1627207:28320:白色;20509:28314:M;20509:28315:L;20509:28316:XL;"},
            {"PicList", picList},
            {"shangjiabianma", QStringLiteral("TX-%1").arg(n)},
            {"WirelessDesc", "<img>https://img.example.com/w1.jpg</img>"}};
}

// One shop of `items` items, each with its pictures in the shop's folder.
struct BigShop {
    BigShop()
        : items(envInt("KARVELO_BENCH_ITEMS", 10000)), pictureBytes(envInt("KARVELO_BENCH_PIC_KB", 100) * 1024),
          folder(qEnvironmentVariable("KARVELO_BENCH_DIR"))
    {
        shop = folder.addShop();
        App::Database &db = App::db();
        App::Transaction tx(db);
        QByteArray picture(pictureBytes, Qt::Uninitialized);
        QRandomGenerator rng(7);
        rng.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        // Every row has the same columns, found once as the export finds a statement's.
        auto columns = std::make_shared<Export::ItemColumns>();
        for (const QString &c : itemValues(0).keys())
            columns->add(c);
        for (int n = 0; n < items; ++n) {
            const QVariantMap v = itemValues(n);
            const qint64 id = folder.addItem(shop, v);
            entries.append({id, true});
            rows.append(Export::ItemRow(columns, v.values()));
            for (int p = 0; p < kPicturesPerItem; ++p) {
                picture.replace(0, 8, QByteArray::number(n * 10 + p).leftJustified(8, ' '));
                folder.addPicture(shop, v["ItemID"].toString() + u'_' + QString::number(p) + QStringLiteral(".jpg"),
                                  picture);
            }
        }
        tx.commit();
    }

    int items;
    int pictureBytes;
    ExportTest::ProgramFolder folder;
    App::TShop shop;
    QList<Export::TExportCSV2015_thr::ListEntry> entries;
    QList<Export::ItemRow> rows;
};

BigShop &bigShop()
{
    static BigShop s;
    return s;
}

// Removes the last run's copy and writes back every dirty page, so that each
// timed run starts from the same state of the page cache.
void removeOutput(const QString &dir)
{
    QDir(dir).removeRecursively();
    ::sync();
}

// The package text alone: 63 fields per item, the encoding pass, the file bytes.
void BM_PackageText(benchmark::State &state)
{
    BigShop &s = bigShop();
    for (auto _ : state) {
        Export::TaobaoPackage package({s.shop.ShopID, false, false}, {}, s.folder.path(QStringLiteral("text/TB1/")));
        // As the export writes: line by line into a buffer that goes to the file every megabyte.
        Export::PackageEncoder encoder(Export::SaveEncoding::Ansi);
        QByteArray bytes;
        qsizetype total = 0;
        encoder.begin(bytes);
        encoder.addLine(Export::TaobaoPackage::headerText(), bytes);
        for (const Export::ItemRow &row : s.rows) {
            encoder.addLine(package.itemLine(row).text, bytes);
            if (bytes.size() >= 1 << 20) {
                total += bytes.size();
                bytes.truncate(0);
            }
        }
        encoder.end(bytes);
        benchmark::DoNotOptimize(total + bytes.size());
    }
    state.SetItemsProcessed(state.iterations() * s.rows.size());
}

// The whole job as the dialog runs it (rows from the database, text, pictures,
// file), each run paired with `cp` of the same picture files right before it,
// so that both see the same load on a shared machine. Time is the export's;
// the counters give both times and their ratio.
void BM_ExportJobVsCp(benchmark::State &state)
{
    BigShop &s = bigShop();
    const QString out = s.folder.path(QStringLiteral("job"));
    const QString cpOut = s.folder.path(QStringLiteral("cp"));
    const QByteArray cmd = QStringLiteral("cp -r '%1' '%2/pics'")
                               .arg(s.folder.path(QStringLiteral("data/") + s.shop.ShopID), cpOut)
                               .toLocal8Bit();
    double cpSeconds = 0, exportSeconds = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeOutput(cpOut);
        QDir().mkpath(cpOut);
        QElapsedTimer timer;
        timer.start();
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("cp failed");
        cpSeconds += timer.nsecsElapsed() / 1e9;
        removeOutput(cpOut);

        removeOutput(out);
        const Export::PathCheck check =
            Export::checkSavePath(out + QStringLiteral("/TB%1.csv").arg(run++), false);
        Export::TExportCSV2015_thr job;
        job.setSavePath(check.savePath);
        job.setIMGPath(check.pictureDir);
        job.setShop(s.shop);
        job.setEntries(s.entries);
        timer.restart();
        state.ResumeTiming();
        job.runHere();
        state.PauseTiming();
        exportSeconds += timer.nsecsElapsed() / 1e9;
        if (job.outcome() != Export::TExportCSV2015_thr::Outcome::Exported || job.pictureFailures() > 0)
            state.SkipWithError("export failed");
        removeOutput(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * s.items);
    state.counters["pictures"] = double(s.items) * kPicturesPerItem;
    state.counters["cp_s"] = cpSeconds / state.iterations();
    state.counters["export_s"] = exportSeconds / state.iterations();
    state.counters["export_over_cp"] = exportSeconds / cpSeconds;
}

} // namespace

BENCHMARK(BM_PackageText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The picture files are generated once and stay in the page cache for both.
BENCHMARK(BM_ExportJobVsCp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
