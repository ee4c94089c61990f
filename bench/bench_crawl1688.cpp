// Copying a fake 1688 shop of 2,000 offers (20 offer-list pages of 100; each
// offer with its page, its description answer, two gallery pictures and one
// SKU picture; no pause) over loopback, next to the curl command-line tool
// fetching the same addresses one after another. The marketplace runs in a
// child process (this program with --serve) so that CPU time and peak memory
// are the crawler's own.
#include "../tests/download/markets/1688/AliFixtures.h"
#include "CrawlBench.h"
#include "download/markets/1688/DownloadThread.h"

namespace {

// BENCH_PAGES: fewer list pages (of 100 offers) for a shorter run.
const int kPages = qEnvironmentVariableIsSet("BENCH_PAGES") ? qMax(1, qEnvironmentVariableIntValue("BENCH_PAGES")) : 20;
// At the default of 20 pages the shop has 2,000 offers, and each offer brings five addresses of
// its own.
constexpr int kPerPage = 100;
const QString kShop = QStringLiteral("https://shop7788.1688.com/");

// Ids stay unique while kPerPage is below 1,000: page 2, offer 5 gives 600000 + 2000 + 5 = 602005.
QString offerId(int page, int n) { return QString::number(600000 + page * 1000 + n); }

QString listTarget(int page)
{
    // Page 1 has no query, while page 4 is /page/offerlist.htm?pageNum=4. Both the table and
    // allAddresses come through here, so they agree.
    return page == 1 ? QStringLiteral("/page/offerlist.htm") : QStringLiteral("/page/offerlist.htm?pageNum=%1").arg(page);
}

QString listPage(int page)
{
    QString html = QStringLiteral("<html><body><div class=\"wp-offerlist-windows\"><div class=\"m-header\">全部</div><ul>\n");
    for (int n = 0; n < kPerPage; ++n)
        html += QStringLiteral("<li><div class=\"image\"><a href=\"https://detail.1688.com/offer/%1.html\" title=\"产品 %1\">"
                               "<img src=\"//cbu01.alicdn.com/img/ibank/%1.summ.jpg\"/></a></div></li>\n")
                    .arg(offerId(page, n));
    // The footer shows the page count and marks the current page.
    html += QStringLiteral("</ul><div class=\"m-footer\"><li>共<em class=\"page-count\">%1</em>页</li>"
                           "<a class=\"current\" href=\"#\">%2</a>")
                .arg(kPages)
                .arg(page);
    // Only pages before the last link to a next page, so page kPages ends the chain of next links.
    if (page < kPages)
        html += QStringLiteral("<a class=\"next\" href=\"https://shop7788.1688.com/page/offerlist.htm?pageNum=%1\">下一页</a>")
                    .arg(page + 1);
    html += QStringLiteral("</div></div><div class=\"supplierinfo-body \"></div></body></html>");
    return html;
}

QStringList allAddresses()
{
    // With 20 pages this gives 1 + 20 × (1 + 100 × 5) = 10,021 addresses. Per offer come its page,
    // its description, two gallery pictures and one SKU picture.
    QStringList urls{kShop};
    for (int p = 1; p <= kPages; ++p) {
        urls << QStringLiteral("https://shop7788.1688.com") + listTarget(p);
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = offerId(p, n);
            urls << QStringLiteral("https://detail.1688.com/offer/%1.html").arg(id)
                 << QStringLiteral("https://laputa.1688.com") + AliFixtures::kDescTarget.arg(id);
            for (const QString &name : {id + "_1.jpg", id + "_2.jpg", id + "_s1.jpg"})
                urls << QStringLiteral("https://cbu01.alicdn.com/img/ibank/") + name;
        }
    }
    return urls;
}

Bench::Crawl::Table table()
{
    using Bench::Crawl::kPageType;
    Bench::Crawl::Table t;
    // The home, list and offer pages are GBK-encoded and then padded with 2000. Descriptions are
    // only encoded.
    t.put(QStringLiteral("/"), Test::FakeMarket::padded(Test::FakeMarket::gbk(AliFixtures::text("shop_home.htm")), 2000));
    const QByteArray jpeg = AliFixtures::jpeg(400, 400);
    // The description template is read once and copied for each offer below.
    const QString desc = AliFixtures::text(QStringLiteral("desc.js"));
    for (int p = 1; p <= kPages; ++p) {
        t.put(listTarget(p), Test::FakeMarket::padded(Test::FakeMarket::gbk(listPage(p)), 2000));
        for (int n = 0; n < kPerPage; ++n) {
            const QString id = offerId(p, n);
            // Kept as locals so that the constData pointers handed to o stay valid while the offer
            // page is built.
            const QByteArray idBytes = id.toLatin1();
            const QByteArray title = "产品 " + idBytes;
            const AliFixtures::Offer o{idBytes.constData(), title.constData(), "12.50", "11.00"};
            t.put(QStringLiteral("/offer/%1.html").arg(id),
                  Test::FakeMarket::padded(Test::FakeMarket::gbk(AliFixtures::offerPage(o)), 2000));
            // replace edits in place, so the copy made by QString(desc) keeps the template intact
            // for the next offer.
            t.put(AliFixtures::kDescTarget.arg(id),
                  Test::FakeMarket::gbk(QString(desc).replace(QLatin1String("{id}"), id).replace(QLatin1String("{title}"),
                                                                                                 QString::fromUtf8(title))),
                  kPageType);
            // Gallery pictures _1 and _2 and the SKU picture _s1 all answer with the same JPEG.
            for (const QString &name : {id + "_1.jpg", id + "_2.jpg", id + "_s1.jpg"})
                t.put(QStringLiteral("/img/ibank/") + name, jpeg, "image/jpeg");
        }
    }
    return t;
}

void BM_Crawl1688Shop(benchmark::State &state)
{
    std::optional<QTemporaryDir> folder;
    for (auto _ : state) {
        state.PauseTiming();
        // Each crawl gets a new temporary program folder with a fresh database, made before the
        // data and log paths below are taken.
        Bench::Crawl::freshProgramFolder(folder);
        Download::DownItemOptions o;
        o.DownType = 0;
        o.URLStr = kShop;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        // Only the presence of BENCH_NO_PIC is checked, so even an empty value turns pictures off.
        o.DoNotDownPic = qEnvironmentVariableIsSet("BENCH_NO_PIC");
        // BENCH_WORKERS: offers fetched at once (with BENCH_DELAY_MS on the server's side, see CrawlBench.h).
        o.Workers = qMax(1, qEnvironmentVariableIntValue("BENCH_WORKERS"));
        state.ResumeTiming();

        const double cpu0 = Bench::Crawl::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Ali1688::DownloadThread job(o);
        job.runHere();
        // Pictures that finish after runHere are still timed, because this waits for the shared
        // picture pool to go idle.
        App::PicturePool::instance().waitForIdle();
        const auto c = job.counters();
        // Failed offers and failed pictures are summed into the one failed counter.
        Bench::Crawl::countRun(state, c.saved, c.failed + c.failedPictures, wall.elapsed() / 1000.0, cpu0);
        state.PauseTiming();
        // Deleting the folder and its thousands of files happens with timing paused.
        folder.reset();
        state.ResumeTiming();
    }
}

void BM_CurlSequential(benchmark::State &state)
{
    Bench::Crawl::curlSequential(state, allAddresses());
}

} // namespace

// Real time, one iteration: a single crawl is the measured unit.
BENCHMARK(BM_Crawl1688Shop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    return Bench::Crawl::main(argc, argv, table);
}
