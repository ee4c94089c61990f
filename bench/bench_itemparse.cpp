// Item pages to item rows: 1,000 realistic item pages of about 300 KB each,
// held in memory, parsed (fields, SKUs with their SKU data answer, pictures,
// description clean-up) and saved one row at a time into a real database
// file, as the download does between two page fetches. Goal: under 5 ms per item.
#include "BenchMain.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/ItemParser.h"
#include "download/MarketRecord.h"
#include "download/taobao/SaveItem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Taobao;

namespace {

constexpr int kPages = 1000;
constexpr qsizetype kPageChars = 300 * 1024;

// Reads a file from the test data folder as UTF-8. If the file cannot be opened it returns an
// empty string, and makePages then builds its pages from filler and description text alone.
QString fixture(const QString &name)
{
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/taobao/items/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What fills a real item page around the parts the parser reads: style and
// script blocks, navigation lists, recommendation modules, reviews.
QString filler(qsizetype chars, quint32 seed)
{
    // The generator is seeded per page, so a given page's filler is the same on every run.
    // makePages passes n and n + kPages as seeds, so a page's two filler halves differ and no two
    // pages share a seed.
    QRandomGenerator rng(seed);
    QString out;
    out.reserve(chars + 4096);
    int n = 0;
    // The loop stops only after the size reaches chars, so the output can overshoot by up to one
    // block; the 4096 extra reserved characters cover that. A chars of zero yields an empty
    // string.
    while (out.size() < chars) {
        // bounded(5) yields 0 to 4, so value 4 takes the default branch.
        switch (rng.bounded(5)) {
        case 0:
            // QString::arg fills every copy of the lowest-numbered marker left, so both %1 become
            // n and %2 becomes the margin.
            out += QStringLiteral(".tb-nav-%1{margin:0 %2px;padding:4px;background:url(//img.alicdn.com/tps/i%1/T1x.png) "
                                  "no-repeat;color:#f40;font:12px/1.5 tahoma,arial}\n")
                       .arg(n)
                       .arg(rng.bounded(20));
            break;
        case 1:
            out += QStringLiteral("<script>KISSY.add('mod/%1',function(S,D,E){var c={\"id\":%2,\"spm\":\"a1z10.%1\","
                                  "\"hot\":[\"连衣裙\",\"T恤\",\"外套\"]};return c;});</script>\n")
                       .arg(n)
                       .arg(rng.bounded(100000));
            break;
        case 2:
            // Only one arg call here: after %1 is filled, a second call would replace the %8
            // inside the escaped query text, because that is the lowest marker left.
            out += QStringLiteral("<a class=\"nav-item\" href=\"//s.taobao.com/search?q=%E5%A4%8F%E8%A3%85&amp;cat=%1\">"
                                  "夏装新款 %1</a><span class=\"sep\">|</span>\n")
                       .arg(rng.bounded(1000));
            break;
        case 3:
            out += QStringLiteral("<div class=\"rate-item\"><p class=\"rate-user\">t***%1</p><p class=\"rate-text\">"
                                  "质量很好，穿着舒服，和图片一样，物流也快，好评！</p><p class=\"rate-sku\">颜色分类：黑色 尺码：L"
                                  "</p></div>\n")
                       .arg(rng.bounded(100));
            break;
        default:
            // %1 appears twice and both copies take the same number; %2 picks one of four image
            // hosts and %3 the price.
            out += QStringLiteral("<dl class=\"rec-item\"><dt><a href=\"//item.taobao.com/item.htm?id=5%1\"><img "
                                  "data-ks-lazyload=\"//img.alicdn.com/bao/uploaded/i%2/TB1r%1.jpg_160x160.jpg\" "
                                  "src=\"//assets.alicdn.com/s.gif\"></a></dt><dd>¥%3.00</dd></dl>\n")
                       .arg(rng.bounded(100000000))
                       .arg(rng.bounded(4))
                       .arg(rng.bounded(500));
            break;
        }
        // n counts the blocks written so far, so class names and module ids differ within one
        // page.
        ++n;
    }
    return out;
}

// An inline description of about 12 KB with pictures and a recommendation block.
QString description(int n)
{
    // The recommend block sits between two named anchors ahead of the content. Sixty
    // paragraph-and-picture pairs follow, with %2 cycling through 0 to 3 and %3 carrying the page
    // number. This gives each page's description its own picture paths.
    QString d = QStringLiteral("<!-- 宝贝详情:start --><a name=\"recommend_start\"></a><p>店长推荐</p>"
                               "<a name=\"recommend_end\"></a>");
    for (int i = 0; i < 60; ++i)
        d += QStringLiteral("<p style=\"text-align:center\">纯棉面料 柔软亲肤 第%1段</p>"
                            "<img src=\"//img.alicdn.com/imgextra/i%2/%3/TB1d%1.jpg\" "
                            "data-ks-lazyload=\"//img.alicdn.com/imgextra/i%2/%3/TB1d%1.jpg\" />\n")
                 .arg(i)
                 .arg(i % 4)
                 .arg(n);
    return d + QStringLiteral("<!-- 宝贝详情:end -->");
}

// The Taobao SKU fixture grown to a real page's size, with its own id and an
// inline description, and its SKU data answer.
struct Page {
    QString id;
    QString url;
    QString text;
    QString skuData;
};

// Every page comes from the same fixture under its own id. For example, n = 7 gives the id
// 520000000007.
QList<Page> makePages()
{
    const QString base = fixture(QStringLiteral("taobao_sku.htm"));
    const QString data = fixture(QStringLiteral("taobao_sku_data.json"));
    QList<Page> pages;
    pages.reserve(kPages);
    for (int n = 0; n < kPages; ++n) {
        Page p;
        p.id = QString::number(520000000000LL + n);
        p.url = QStringLiteral("https://item.taobao.com/item.htm?id=") + p.id;
        QString t = base;
        // Every copy of the fixture's id is swapped first, so the apiItemDesc pattern below must
        // be built from p.id. If the two steps were swapped, that pattern would have to use the
        // fixture's id instead.
        t.replace(QStringLiteral("520000000001"), p.id);
        // No description address: the description is inline, as the pure path needs.
        t.replace(QStringLiteral("\"apiItemDesc\":\"//desc.alicdn.com/i6/") + p.id + QStringLiteral("/desc.htm?var=desc\","),
                  QString());
        // Fills the empty description container, so the parser finds the description inline.
        t.replace(QStringLiteral("<div id=\"description\" class=\"box J_DetailSection\"></div>"),
                  QStringLiteral("<div id=\"description\" class=\"box J_DetailSection\">") + description(n)
                      + QStringLiteral("</div>"));
        // rest is what is still missing to reach kPageChars. It is clamped at zero when the page
        // is already larger, in which case both fillers come out empty.
        const qsizetype rest = qMax<qsizetype>(0, kPageChars - t.size());
        // Two thirds of the filler goes after the body tag and one third before its end. For
        // example, a 30,000-char page gives rest 277,200, split into 184,800 and 92,400 chars.
        t.replace(QStringLiteral("<body>"), QStringLiteral("<body>\n") + filler(rest * 2 / 3, quint32(n)));
        t.replace(QStringLiteral("</body>"), filler(rest / 3, quint32(n + kPages)) + QStringLiteral("</body>"));
        p.text = t;
        p.skuData = data;
        pages << p;
    }
    return pages;
}

// Sets up a temporary program folder with a fresh database copy and one shop. The app path and
// program file must be set before the first App::db() call, and the folder is deleted when Folder
// is destroyed.
struct Folder {
    QTemporaryDir dir;
    App::TShop shop;
    Folder()
    {
        App::setAppPath(dir.path());
        // QFile::copy does not overwrite an existing file; the new temporary folder has none.
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
        App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
        App::NewShop s;
        s.ShopName = QStringLiteral("bench");
        shop = App::ShopStore(App::db()).create(s);
    }
};

// The pages are built on the first call only and then shared by all three benchmarks. Each
// benchmark calls this before its timer starts, so building them is never timed.
const QList<Page> &pages()
{
    static const QList<Page> all = makePages();
    return all;
}

// Parse, SKUs with the SKU data answer, pictures, description, row, append.
void BM_ParseAndSave(benchmark::State &state)
{
    const QList<Page> &all = pages();
    Folder folder;
    ItemParseOptions options;
    // Iterations(1) gives a single pass over all pages, timed by this timer. ms_per_item = ns /
    // 1e6 / (iterations × 1000), so 3,000 ms in total gives 3 ms per item.
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        for (const Page &p : all) {
            SkuParseResult sku;
            App::ItemRecord r = ParseItemPage(p.id, p.text, p.skuData, options, &sku);
            const MainPictures pics = ReadMainPictures(p.text, QString(), false, false);
            ItemRowParts parts;
            parts.shopId = folder.shop.ShopID;
            parts.itemId = p.id;
            parts.itemUrl = p.url;
            parts.page = p.text;
            parts.sellerNick = ReadSellerNick(p.text);
            parts.pictUrl = pics.first;
            // Gallery picture names are numbered from 1; a gallery of 5 gives id_1.jpg through
            // id_5.jpg.
            for (int n = 1; n <= pics.gallery.size(); ++n)
                parts.picFiles << p.id + u'_' + QString::number(n) + QStringLiteral(".jpg");
            // The title is rendered before FinishDescription, which receives it.
            r.title = RenderTitle(r.title);
            parts.description = FinishDescription(r.descurl, true, true, r.title);
            // Each item is appended as its own row, with no enclosing transaction, as during a
            // download.
            App::appendRow(App::db(), QStringLiteral("ItemInfo"),
                           Download::ItemRow(TaobaoRowRecord(r, parts), parts.shopId));
        }
    }
    state.counters["ms_per_item"] = double(timer.nsecsElapsed()) / 1e6 / (double(state.iterations()) * kPages);
    state.SetItemsProcessed(state.iterations() * kPages);
}
// Real time is reported because the work is mostly database writes rather than CPU.
BENCHMARK(BM_ParseAndSave)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same pages through the download's own save step (picture naming,
// ItemPicList.txt, counters); no client, so nothing is fetched.
void BM_SaveItem(benchmark::State &state)
{
    const QList<Page> &all = pages();
    Folder folder;
    RunContext ctx;
    ctx.shop.ShopID = folder.shop.ShopID;
    // The save step needs the shop's data folder to exist.
    ctx.shop.DataPath = App::ensureShopDataDir(folder.shop.ShopID);
    ctx.options.DownloadWirelessDesc = false;
    int pictures = 0;
    // Counts picture downloads instead of starting them. The count is passed to DoNotOptimize at
    // the end so the callback is not optimised away.
    ctx.startPicture = [&pictures](int, const QStringList &, int, const QString &) { ++pictures; };
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        for (const Page &p : all) {
            // A failed save marks the run as errored, but the loop still goes through every page.
            if (!SaveItem(ctx, p.url, QString(), p.text).saved())
                state.SkipWithError("an item was not saved");
        }
    }
    state.counters["ms_per_item"] = double(timer.nsecsElapsed()) / 1e6 / (double(state.iterations()) * kPages);
    state.SetItemsProcessed(state.iterations() * kPages);
    benchmark::DoNotOptimize(pictures);
}
BENCHMARK(BM_SaveItem)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Parsing alone, per page.
void BM_ParseOnly(benchmark::State &state)
{
    const QList<Page> &all = pages();
    // The framework chooses the iteration count. i cycles through the pages by modulo, so 2,500
    // iterations visit each page two or three times.
    qsizetype i = 0;
    for (auto _ : state) {
        const Page &p = all[i++ % all.size()];
        // Called with default options and no SKU result, so this measures the parse alone.
        benchmark::DoNotOptimize(ParseItemPage(p.id, p.text, p.skuData, {}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
