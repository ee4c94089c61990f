// Import of a large package: the text alone (records into a new shop, one
// transaction), and the import of a package whose picture folder holds every
// picture it names, beside `cp` of that folder.
//
// Scale with environment variables (defaults: the target case):
//   KARVELO_BENCH_ITEMS   items in the package           (10000)
//   KARVELO_BENCH_PIC_KB  size of each picture in KB      (100)
//   KARVELO_BENCH_DIR     where the temporary program folder goes (system temp)
// 10000 items x 5 pictures x 100 KB need about 10 GB free while running.
#include "BenchMain.h"
#include "../tests/export/ExportFixture.h"

#include "export/ExportPaths.h"
#include "export/ImportJob.h"
#include "export/ItemRow.h"
#include "export/PackageFile.h"
#include "export/TaobaoPackage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kPicturesPerItem = 5;

int envInt(const char *name, int def)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : def;
}

// A package as the export writes it: 63 fields per item, a description over
// several lines of its own, five pictures in the folder beside it.
struct BigPackage {
    BigPackage()
        : items(envInt("KARVELO_BENCH_ITEMS", 10000)), pictureBytes(envInt("KARVELO_BENCH_PIC_KB", 100) * 1024),
          folder(qEnvironmentVariable("KARVELO_BENCH_DIR"))
    {
        withPictures = folder.path(QStringLiteral("pkg/TB1.csv"));
        textOnly = folder.path(QStringLiteral("text/TB2.csv"));
        pictureDir = Export::pictureFolderFor(withPictures);
        QDir().mkpath(pictureDir);
        QDir().mkpath(folder.path(QStringLiteral("text")));

        QByteArray picture(pictureBytes, Qt::Uninitialized);
        QRandomGenerator rng(7);
        rng.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        Export::TaobaoPackage package({QStringLiteral("S1"), false, true}, {}, pictureDir);
        QStringList lines{Export::TaobaoPackage::headerText()};
        for (int n = 0; n < items; ++n) {
            QString picList;
            for (int p = 0; p < kPicturesPerItem; ++p) {
                const QString name = QStringLiteral("%1").arg(n * 10 + p, 32, 16, QLatin1Char('0'));
                picList += name + QStringLiteral(":1:%1:|;").arg(p);
                picture.replace(0, 8, QByteArray::number(n * 10 + p).leftJustified(8, ' '));
                QFile f(pictureDir + name + QStringLiteral(".tbi"));
                if (!f.open(QIODevice::WriteOnly) || f.write(picture) != picture.size())
                    qFatal("cannot write the bench pictures");
            }
            QString desc;
            for (int i = 0; i < 12; ++i)
                desc += QStringLiteral("<p>宝贝详情第%1段：纯棉面料，\"经典\"款式。</p><img src=\"https://img.example.com/%2_%1.jpg\">")
                            .arg(i)
                            .arg(n);
            Export::ItemRow row;
            const QVariantMap v{{"title", QStringLiteral("2026新款纯棉短袖T恤 \"%1\"号").arg(n)}, {"category", 50000436},
                                {"price", 59.9}, {"quantity", 200}, {"prov", "浙江"}, {"City", "杭州"},
                                {"description", desc}, {"properties", "20000:29534;20021:105255;"},
                                {"SellProperties_Price_Qty", "59.90:100::1627207:28341;20509:28314;"},
                                {"SellProperties_Name", "1627207:28341:黑色;20509:28314:M;"}, {"PicList", picList},
                                {"shangjiabianma", QStringLiteral("TX-%1").arg(n)},
                                {"WirelessDesc", "<wapDesc><img>https://img.example.com/w1.jpg</img></wapDesc>"}};
            for (auto it = v.begin(); it != v.end(); ++it)
                row.set(it.key(), it.value());
            // A quoted title across two lines of the file, as some packages have.
            lines << package.itemLine(row).text.replace(QStringLiteral("T恤 "), QStringLiteral("T恤\r\n"));
        }
        QString error;
        if (!Export::writePackageFile(withPictures, lines, Export::SaveEncoding::Unicode, &error)
            || !Export::writePackageFile(textOnly, lines, Export::SaveEncoding::Unicode, &error))
            qFatal("%s", qPrintable(error));
        ::sync();
    }

    int items;
    int pictureBytes;
    ExportTest::ProgramFolder folder;
    QString withPictures, textOnly, pictureDir;
};

BigPackage &bigPackage()
{
    static BigPackage p;
    return p;
}

bool importOnce(const QString &file)
{
    Export::ImportJob job;
    job.setFile(file);
    job.runHere();
    return job.outcome() == Export::ImportJob::Outcome::Imported;
}

// The text alone: the package has no picture folder beside it.
void BM_ImportText(benchmark::State &state)
{
    BigPackage &p = bigPackage();
    for (auto _ : state) {
        if (!importOnce(p.textOnly))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * p.items);
    state.counters["records_per_s"] = benchmark::Counter(double(p.items), benchmark::Counter::kIsIterationInvariantRate);
}

// The import with every picture in its folder, each run paired with `cp` of
// that folder right before it, so that both see the same load on a shared
// machine. Time is the import's; the counters give both and their ratio.
void BM_ImportWithPicturesVsCp(benchmark::State &state)
{
    BigPackage &p = bigPackage();
    const QString cpOut = p.folder.path(QStringLiteral("cp"));
    const QByteArray cmd = QStringLiteral("cp -r '%1' '%2/pics'").arg(p.pictureDir, cpOut).toLocal8Bit();
    double cpSeconds = 0, importSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(cpOut).removeRecursively();
        QDir().mkpath(cpOut);
        ::sync();
        QElapsedTimer timer;
        timer.start();
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("cp failed");
        cpSeconds += timer.nsecsElapsed() / 1e9;
        QDir(cpOut).removeRecursively();
        ::sync();
        timer.restart();
        state.ResumeTiming();
        const bool ok = importOnce(p.withPictures);
        state.PauseTiming();
        importSeconds += timer.nsecsElapsed() / 1e9;
        if (!ok)
            state.SkipWithError("import failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * p.items);
    state.counters["pictures"] = double(p.items) * kPicturesPerItem;
    state.counters["cp_s"] = cpSeconds / state.iterations();
    state.counters["import_s"] = importSeconds / state.iterations();
    state.counters["import_over_cp"] = importSeconds / cpSeconds;
}

} // namespace

BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportWithPicturesVsCp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
