// TextBetween against a plain case-sensitive QString::indexOf scan of the same
// markers: a 500 KB page, 200 marker pairs spread over it, each searched from
// the top as the parsers do.
#include "web/TextUtils.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

struct Page {
    QString text;
    std::vector<std::pair<QString, QString>> markers;
};

const Page &page()
{
    static const Page p = [] {
        Page pg;
        const QString filler = QStringLiteral(
            "<div class=\"tb-item\"><a href=\"//item.taobao.com/item.htm?id=5\" title=\"连衣裙 新款\">"
            "<img src=\"//img.alicdn.com/i1/x.jpg_60x60.jpg\" data-ks-lazyload=\"y.jpg\"></a>"
            "<span class=\"price\">¥128.00</span><em>\"Sku\":{\"a\":1}</em></div>\n");
        const int pairs = 200;
        const qsizetype target = 500 * 1024;
        // With 512,000 characters and 200 pairs, the gap is 2,560 characters. Marker i is written
        // once the text reaches 2,560 × i. Filler is added in whole copies, so it usually lands a
        // little later.
        const qsizetype gap = target / pairs;
        for (int i = 0; i < pairs; ++i) {
            while (pg.text.size() < gap * i)
                pg.text += filler;
            // The number makes each start marker unique, so each search finds only its own pair.
            // The end marker is the quote that closes the value.
            const QString start = QStringLiteral("\"fieldNo%1\":\"").arg(i);
            const QString end = QStringLiteral("\"");
            pg.text += start + QStringLiteral("value %1").arg(i) + end;
            pg.markers.emplace_back(start, end);
        }
        // Filler is added after the last pair until the page holds at least 500 KB.
        while (pg.text.size() < target)
            pg.text += filler;
        return pg;
    }();
    return p;
}

void BM_TextBetween(benchmark::State &state)
{
    const Page &p = page();
    // Each iteration runs all 200 searches, each one from the top, so later markers scan further
    // into the page.
    for (auto _ : state) {
        for (const auto &[start, end] : p.markers)
            benchmark::DoNotOptimize(Web::TextBetween(p.text, start, end));
    }
}

QString indexOfBetween(const QString &text, const QString &start, const QString &end, Qt::CaseSensitivity cs)
{
    const qsizetype p = text.indexOf(start, 0, cs);
    if (p < 0)
        return {};
    // The end is searched for only after the start marker. For example, the start marker for pair
    // 3 is 12 characters long, so the search begins right at "value 3", and mid returns it without
    // the closing quote. If either marker is missing, the result is an empty QString.
    const qsizetype f = p + start.size();
    const qsizetype q = text.indexOf(end, f, cs);
    return q < 0 ? QString() : text.mid(f, q - f);
}

void BM_QtIndexOfCaseSensitive(benchmark::State &state)
{
    const Page &p = page();
    for (auto _ : state) {
        for (const auto &[start, end] : p.markers)
            benchmark::DoNotOptimize(indexOfBetween(p.text, start, end, Qt::CaseSensitive));
    }
}

// Not the rule we need (it folds beyond ASCII), shown for scale only.
void BM_QtIndexOfCaseInsensitive(benchmark::State &state)
{
    const Page &p = page();
    for (auto _ : state) {
        for (const auto &[start, end] : p.markers)
            benchmark::DoNotOptimize(indexOfBetween(p.text, start, end, Qt::CaseInsensitive));
    }
}

} // namespace

BENCHMARK(BM_TextBetween)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtIndexOfCaseSensitive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtIndexOfCaseInsensitive)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
