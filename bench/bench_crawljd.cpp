// Copying a fake JD category of 2,000 items (20 list pages of 100; each item
// with its page, its price and description answers, a main and two gallery
// pictures; the description's style sheet inlined; no pause) over loopback,
// next to the curl command-line tool fetching the same addresses one after
// another. The marketplace runs in a child process (see CrawlBench.h).
#include "../tests/download/markets/jd/JdFixtures.h"
#include "CrawlBench.h"
#include "download/markets/jd/DownloadThread.h"
#include "download/markets/jd/JobKinds.h"

namespace {

// BENCH_PAGES is not read here, so the category always has 20 pages of 100 items.
constexpr int kPages = 20;
constexpr int kPerPage = 100;
// The crawl starts at the category list itself, and no home page is served.
const QString kCategory = QStringLiteral("https://list.jd.com/list.html?cat=9");

// Page 5, item 42 gives 300000 + 5000 + 42 = 305042.
QString itemId(int page, int n) { return QString::number(300000 + page * 1000 + n); }

QString listTarget(int page)
{
    // Page 1 has no page parameter, and page 2 is /list.html?cat=9&page=2. The same targets are
    // served, listed and linked from listPage.
    return page == 1 ? QStringLiteral("/list.html?cat=9") : QStringLiteral("/list.html?cat=9&page=%1").arg(page);
}

QString listPage(int page)
{
    // The page declares UTF-8, and the table stores it as UTF-8 bytes.
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>保温杯 - 京东</title></head><body><ul class=\"jSubObject\">\n");
    for (int n = 0; n < kPerPage; ++n)
        html += QStringLiteral("<li><div class=\"jGoodsInfo\"><div class=\"jPic\"><a href=\"//item.jd.com/%1.html\" target=\"_blank\">"
                               "<img src=\"//img10.360buyimg.com/n7/%1.jpg\"></a></div><div class=\"jDesc\" title=\"保温杯 %1\">"
                               "<a href=\"//item.jd.com/%1.html\" target=\"_blank\">保温杯 %1</a></div></div></li>\n")
                    .arg(itemId(page, n));
    html += QStringLiteral("</ul><div class=\"jPage\"><a class=\"current\">%1</a>").arg(page);
    // The last page has no next link.
    if (page < kPages)
        html += QStringLiteral("<a href=\"/list.html?cat=9&amp;page=%1\">%1</a>").arg(page + 1);
    return html + QStringLiteral("</div></body></html>");
}

QStringList picturePaths(const QString &id)
{
    // Each item has three pictures, and the third sits under a different path prefix from the
    // other two.
    return {"/n12/jfs/t1/" + id + "/main.jpg", "/n12/jfs/t1/" + id + "/a1.jpg", "/jfs/t1/" + id + "/a2.jpg"};
}

// The table matches the whole target, query included, so the table and allAddresses both take it
// from here.
QString descTarget(const QString &id) { return "/desc/" + id + "?cdn=2&callback=showdesc"; }

QStringList allAddresses()
{
    // With 20 pages this gives 20 × (1 + 100 × 6) = 12,020 addresses.
    QStringList urls;
    for (int p = 1; p <= kPages; ++p) {
        urls << QStringLiteral("https://list.jd.com") + listTarget(p);
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = itemId(p, n);
            urls << "https://item.jd.com/" + id + ".html" << "https://p.3.cn" + JdFixtures::priceTarget(id)
                 << "https://dx.3.cn" + descTarget(id);
            for (const QString &path : picturePaths(id))
                urls << "https://img10.360buyimg.com" + path;
        }
    }
    return urls;
}

Bench::Crawl::Table table()
{
    Bench::Crawl::Table t;
    const QByteArray jpeg = JdFixtures::jpeg(400, 400);
    const QString desc = JdFixtures::text(QStringLiteral("desc.js"));
    for (int p = 1; p <= kPages; ++p) {
        t.put(listTarget(p), listPage(p).toUtf8());
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = itemId(p, n);
            const QByteArray idBytes = id.toLatin1();
            const QByteArray title = "保温杯 " + idBytes;
            // The last Item field alternates: true for even n, false for odd.
            const JdFixtures::Item item{idBytes.constData(), title.constData(), "89.00", n % 2 == 0};
            // Only the body of itemResponse is stored, and it is served with the default
            // kPageType.
            t.put("/" + id + ".html", JdFixtures::itemResponse(JdFixtures::itemPage(item)).body);
            // The price answer holds one entry for this id, prefixed J_, at the item's own price
            // of 89.00.
            t.put(JdFixtures::priceTarget(id), QStringLiteral("cnp([{\"id\":\"J_%1\",\"p\":\"89.00\"}]);").arg(id).toUtf8());
            // QString(desc) is copied first because replace works in place and the template is
            // reused for every item.
            t.put(descTarget(id),
                  QString(desc).replace(QLatin1String("{id}"), id).replace(QLatin1String("{title}"), QString::fromUtf8(title)).toUtf8());
            for (const QString &path : picturePaths(id))
                t.put(path, jpeg, "image/jpeg");
        }
    }
    return t;
}

void BM_CrawlJdCategory(benchmark::State &state)
{
    std::optional<QTemporaryDir> folder;
    for (auto _ : state) {
        state.PauseTiming();
        Bench::Crawl::freshProgramFolder(folder);
        Download::DownItemOptions o;
        // ShopType and DownType together select a category crawl of the address in URLStr.
        o.ShopType = Download::ShopTypeJD;
        o.DownType = Jd::KindCategory;
        o.URLStr = kCategory;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        o.DoNotDownPic = qEnvironmentVariableIsSet("BENCH_NO_PIC");
        state.ResumeTiming();

        const double cpu0 = Bench::Crawl::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Jd::DownloadThread job(o);
        job.runHere();
        App::PicturePool::instance().waitForIdle();
        const auto c = job.counters();
        // Failed items and failed pictures are summed into the one failed counter.
        Bench::Crawl::countRun(state, c.saved, c.failed + c.failedPictures, wall.elapsed() / 1000.0, cpu0);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
}

void BM_CurlSequential(benchmark::State &state)
{
    Bench::Crawl::curlSequential(state, allAddresses());
}

} // namespace

BENCHMARK(BM_CrawlJdCategory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    return Bench::Crawl::main(argc, argv, table);
}
