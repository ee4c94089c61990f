// Main window: showing a shop of 100,000 items (from the click on its tree
// node to a painted list) and checking all of them; time and peak memory.
#include "BenchMain.h"
#include "ProcessMemory.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemListModel.h"
#include "window/FmMain.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

// The shop's row count, checked against the list model after each benchmark.
constexpr int kItems = 100000;
// Every inserted row and the ShopInfo row share this shop id.
const QString kShop = QStringLiteral("20240101000000000");

// A program folder whose database holds one shop of kItems items with
// realistic columns (2 KB descriptions, property texts on every row).
struct BigShop {
    // Built once per process; the temporary folder and its database live until the process exits.
    QTemporaryDir dir;
    BigShop()
    {
        App::setAppPath(dir.path());
        const QString file = dir.filePath(QStringLiteral("qzData.dat"));
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), file);
        App::Database::setProgramFile(file);
        App::Database &db = App::db();
        App::appendRow(db, QStringLiteral("ShopInfo"),
                       {{QStringLiteral("ShopID"), kShop}, {QStringLiteral("ShopName"), QStringLiteral("十万宝贝的店")},
                        {QStringLiteral("CreateTime"), QDateTime::currentDateTime()}});
        // Padded with 'x' to exactly 2048 QChars, so every row carries the same description size.
        const QString description = QStringLiteral("<p>纯棉短袖T恤 夏季新款</p>").leftJustified(2048, QLatin1Char('x'));
        // All inserts run inside one transaction that is committed once at the end.
        App::Transaction tx(db);
        App::Query q(db, QStringLiteral("INSERT INTO ItemInfo (ShopID, ItemID, title, price, quantity, ItemURL,"
                                        " description, properties, propertiesStr) VALUES (?,?,?,?,?,?,?,?,?)"));
        for (int n = 0; n < kItems; ++n) {
            // The prepared statement is reset before every rebinding, so one statement serves all
            // rows.
            q.reset();
            q.bind(kShop)
                .bind(QString::number(600000000000LL + n))
                .bind(QStringLiteral("2024夏季新款纯棉短袖T恤男宽松百搭潮流 %1").arg(n))
                .bind(59.9 + n % 100)
                .bind(100 + n % 50)
                .bind(QStringLiteral("https://item.example/item.htm?id=%1").arg(600000000000LL + n))
                .bind(description)
                .bind(QStringLiteral("20000:29534;1627207:28341"))
                .bind(QStringLiteral("品牌:其他;材质:棉;"));
            q.exec();
        }
        tx.commit();
    }
};

BigShop &bigShop()
{
    // A function-local static, so the database is built on the first benchmark's call only.
    static BigShop shop;
    return shop;
}

struct Window {
    ::Window::TFmMain w;
    Window()
    {
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
    }
    void clickShop()
    {
        QTreeView *tree = w.shopTree();
        // Clicks the centre of the first tree row, where the only shop is listed.
        const QRect r = tree->visualRect(tree->model()->index(0, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
};

void BM_ShowShop100k(benchmark::State &state)
{
    bigShop();
    Window win;
    for (auto _ : state) {
        state.PauseTiming();
        // The reset is untimed, so each timed run starts from an empty list.
        win.w.LoadData();   // nothing shown: the next click lists the shop
        state.ResumeTiming();
        win.clickShop();
        // repaint paints synchronously, so the painting falls inside the timed part.
        win.w.itemList()->viewport()->repaint();
    }
    // Checked after the loop, so a wrong count fails the whole benchmark.
    if (win.w.itemModel()->rowCount() != kItems)
        state.SkipWithError("the shop did not list every item");
    state.counters["items"] = kItems;
    state.counters["peak_MB"] = Bench::peakMegabytes();
}
BENCHMARK(BM_ShowShop100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CheckAll100k(benchmark::State &state)
{
    bigShop();
    Window win;
    win.clickShop();
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing is untimed, so every timed checkAll starts with no items checked.
        win.w.checkNone();
        state.ResumeTiming();
        win.w.checkAll();
        win.w.itemList()->viewport()->repaint();
    }
    if (win.w.checkedItemIds().size() != kItems)
        state.SkipWithError("not every item is checked");
    state.counters["peak_MB"] = Bench::peakMegabytes();
}
BENCHMARK(BM_CheckAll100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return Bench::run(argc, argv);
}
