// Rendering a description to text, the test of whether it has any: 8 MB of
// ordinary markup and 8 MB of the hostile shapes (deep unclosed nesting, tags
// that never end). Goal: under 1 s each, whatever the markup.
#include "BenchMain.h"
#include "web/HtmlToText.h"

#include <benchmark/benchmark.h>

namespace {

QString repeated(const QString &unit, qsizetype size = 8 << 20)
{
    QString s;
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    return s;
}

void run(benchmark::State &state, const QString &html)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Web::HtmlToText(html));
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}

void BM_Ordinary(benchmark::State &state)
{
    run(state, repeated(QStringLiteral("<p class=\"x\">文字 &amp; text <b>bold</b>&nbsp;</p>"
                                       "<div><table><tr><td><img src=\"//img.alicdn.com/a.jpg\">c</td></tr></table></div>\n")));
}
void BM_DeepUnclosed(benchmark::State &state) { run(state, repeated(QStringLiteral("<div><a href=x"))); }
void BM_NestedDivs(benchmark::State &state) { run(state, repeated(QStringLiteral("<div><span>"))); }
void BM_TagsWithoutEnd(benchmark::State &state) { run(state, repeated(QStringLiteral("<a<a"))); }

} // namespace

BENCHMARK(BM_Ordinary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeepUnclosed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NestedDivs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TagsWithoutEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
