// Watermark + width limit + re-encode of a folder of JPEGs: the program's
// picture operations against ImageMagick `convert` doing the same three
// operations, one process per file, on copies of the same files.
//
//   KARVELO_BENCH_PICTURES  number of 800x800 JPEGs (500)
//   KARVELO_BENCH_DIR       where the temporary folder goes (system temp)
// Needs `convert` (Debian package imagemagick) for the comparison.
#include "BenchMain.h"

#include "pictures/PictureOps.h"
#include "pictures/Watermark.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The limit is narrower than the 800-pixel originals, so both variants resize every file.
constexpr int kMaxWidth = 600;
const QString kText = QStringLiteral("Karvelo 水印");

// Falls back to def when the variable is unset, not a number, zero or negative. For example,
// KARVELO_BENCH_PICTURES=0 gives 500.
int envInt(const char *name, int def)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : def;
}

// A photograph-like picture: smooth shapes and a little grain.
QByteArray photo(int seed)
{
    // The seed fixes the gradient hues and the generator, so a seed always yields the same
    // picture. Seed 2, for example, gives hues 74 and 182.
    QImage image(800, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 800, 800);
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    g.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    p.fillRect(image.rect(), g);
    QRandomGenerator rng(seed);
    for (int i = 0; i < 40; ++i) {
        // The OR with 0xFF000000 forces the random colour fully opaque.
        p.setBrush(QColor::fromRgb(rng.generate() | 0xFF000000u));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(rng.bounded(800), rng.bounded(800)), rng.bounded(20, 120), rng.bounded(20, 120));
    }
    p.end();
    // Grain: bounded(9)-4 shifts all three channels of a pixel by the same -4..+4, clamped to
    // 0..255, so the JPEG is not trivially compressible.
    for (int y = 0; y < 800; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 800; ++x) {
            const int n = int(rng.bounded(9)) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return Pictures::encodeJpeg(image);
}

struct Corpus {
    // QTemporaryDir fills in the XXXXXX and removes the folder when the corpus is destroyed. Since
    // corpus() holds it statically, that happens at program exit.
    QTemporaryDir dir{(qEnvironmentVariableIsEmpty("KARVELO_BENCH_DIR") ? QDir::tempPath()
                                                                         : qEnvironmentVariable("KARVELO_BENCH_DIR"))
                      + QStringLiteral("/karvelo-pictures-XXXXXX")};
    QStringList originals;
    Corpus()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("orig")));
        // Originals are written as orig/0.jpg, orig/1.jpg and so on, once per process.
        const int n = envInt("KARVELO_BENCH_PICTURES", 500);
        for (int i = 0; i < n; ++i) {
            const QString path = dir.filePath(QStringLiteral("orig/%1.jpg").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(photo(i));
            originals << path;
        }
    }
    // Fresh copies of every original in `name`.
    QStringList copies(const QString &name) const
    {
        // Deleting the folder first means every iteration starts from untouched originals. Both
        // tools write their result back to the same file name.
        const QString folder = dir.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QStringList out;
        for (const QString &o : originals) {
            const QString to = folder + u'/' + QFileInfo(o).fileName();
            QFile::copy(o, to);
            out << to;
        }
        return out;
    }
};

// Built on first call. That call happens while timing is paused, so generating the pictures is
// never timed.
Corpus &corpus()
{
    static Corpus c;
    return c;
}

Pictures::WatermarkSettings settings()
{
    Pictures::WatermarkSettings s;
    // The font must be installed. The convert run names the same font with hyphens.
    s.FontName = QStringLiteral("WenQuanYi Micro Hei");
    s.FontSize = 20;
    s.syXPosition = 60;
    s.syYPosition = 60;
    return s;
}

void BM_KarveloOperations(benchmark::State &state)
{
    const Pictures::WatermarkSettings s = settings();
    for (auto _ : state) {
        // Copying the originals stays out of the measured time.
        state.PauseTiming();
        const QStringList files = corpus().copies(QStringLiteral("karvelo"));
        state.ResumeTiming();
        for (const QString &f : files) {
            // As picture moving does it: watermark (which re-encodes) and width
            // limit in one pass.
            Pictures::PictureSteps steps;
            steps.watermark = true;
            steps.text = kText;
            steps.settings = &s;
            steps.maxWidth = kMaxWidth;
            // A failure marks the benchmark skipped, but the loop still continues with the
            // remaining files.
            const Pictures::StepsResult r = Pictures::applySteps(f, steps);
            if (!r.watermarkError.isEmpty() || !r.limit.ok)
                state.SkipWithError("picture operation failed");
        }
    }
    // Items are files: iterations times the number of originals, so the rate is files per second.
    state.SetItemsProcessed(state.iterations() * corpus().originals.size());
}

void BM_ImageMagickConvert(benchmark::State &state)
{
    // Looks the program up on PATH. It is empty when ImageMagick is not installed.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        state.SkipWithError("convert not found (apt-get install imagemagick)");
        return;
    }
    const Pictures::WatermarkSettings s = settings();
    // Uses the program's own watermark origin for an 800x800 picture, so convert draws at the same
    // spot. This holds only because every original is 800x800.
    const QPoint at = Pictures::watermarkOrigin({800, 800}, s);
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList files = corpus().copies(QStringLiteral("convert"));
        state.ResumeTiming();
        for (const QString &f : files) {
            // One blocking process per file, writing over its input. The point size turns points
            // into pixels at 96 dpi (20*96/72 = 26 with integer division). The "600x>" geometry
            // shrinks only pictures wider than 600.
            const int rc = QProcess::execute(
                convert, {f, QStringLiteral("-font"), QStringLiteral("WenQuanYi-Micro-Hei"), QStringLiteral("-pointsize"),
                          QString::number(s.FontSize * 96 / 72), QStringLiteral("-fill"),
                          QStringLiteral("rgba(255,255,0,0.737)"), QStringLiteral("-gravity"), QStringLiteral("NorthWest"),
                          QStringLiteral("-annotate"), QStringLiteral("+%1+%2").arg(at.x()).arg(at.y()), kText,
                          QStringLiteral("-resize"), QStringLiteral("%1x>").arg(kMaxWidth), f});
            // The first failing file ends the loop, since the remaining ones would fail the same
            // way.
            if (rc != 0) {
                state.SkipWithError("convert failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * corpus().originals.size());
}

// A single iteration each: one pass over the whole corpus.
BENCHMARK(BM_KarveloOperations)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImageMagickConvert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
