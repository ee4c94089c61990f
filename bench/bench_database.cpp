// Item database: appending downloaded items and loading the shop list.
#include "BenchMain.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// BM_LoadShopList spreads the kItems rows over kShops shops, 100 per shop.
constexpr int kItems = 100000;
constexpr int kShops = 1000;

// A fresh program folder with a copy of the shipped database.
struct Folder {
    // The folder is removed on destruction, together with the database copy written inside it.
    QTemporaryDir dir;
    Folder()
    {
        App::setAppPath(dir.path());
        // QFile::copy does not overwrite an existing file, so any file of that name is removed
        // first.
        QFile::remove(dir.filePath(QStringLiteral("qzData.dat")));
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), dir.filePath(QStringLiteral("qzData.dat")));
        // The program database file is pointed at the copy before any row is written.
        App::Database::setProgramFile(dir.filePath(QStringLiteral("qzData.dat")));
    }
};

// The columns a Taobao item download fills, with a 2 KB description.
QVariantMap itemRow(const QString &shopId, int n)
{
    // Built once. leftJustified pads with x up to 2,048 characters and leaves longer text as it
    // is.
    static const QString description = QStringLiteral("<p><img src=\"https://img.example/imgextra/i1/O1CN01abc.jpg\">"
                                                      "纯棉短袖T恤 夏季新款 宽松百搭</p>")
                                           .leftJustified(2048, QLatin1Char('x'));
    // price cycles over 100 steps (n = 250 gives 59.9 + 50 = 109.9) and quantity over 100 to 149.
    // ItemID needs 64 bits, hence the LL.
    return {
        {QStringLiteral("ShopID"), shopId},
        {QStringLiteral("ItemID"), QString::number(600000000000LL + n)},
        {QStringLiteral("ServerItemID"), QStringLiteral("卖家昵称")},
        {QStringLiteral("title"), QStringLiteral("2024夏季新款纯棉短袖T恤男宽松百搭潮流 %1").arg(n)},
        {QStringLiteral("price"), 59.9 + n % 100},
        {QStringLiteral("quantity"), 100 + n % 50},
        {QStringLiteral("category"), 50000436},
        {QStringLiteral("CatPathStr"), QStringLiteral("男装>>T恤")},
        {QStringLiteral("description"), description},
        {QStringLiteral("propertiesStr"), QStringLiteral("品牌=其他;材质=棉;袖长=短袖;")},
        {QStringLiteral("SellProperties"), QStringLiteral("1627207:28341;20509:28314;")},
        {QStringLiteral("SellpropertiesStr"), QStringLiteral("颜色:白色;尺码:M;")},
        {QStringLiteral("SellProperties_Price_Qty"), QStringLiteral("59.90:100::1627207:28341;20509:28314;")},
        {QStringLiteral("PicList"), QStringLiteral("a.jpg;b.jpg;c.jpg;d.jpg;e.jpg")},
        {QStringLiteral("LocalPic"), QStringLiteral("data\\%1\\a.jpg").arg(shopId)},
        {QStringLiteral("pictURL"), QStringLiteral("https://img.example/bao/uploaded/i1/a.jpg")},
        {QStringLiteral("ItemURL"), QStringLiteral("https://item.example/item.htm?id=%1").arg(600000000000LL + n)},
        {QStringLiteral("prov"), QStringLiteral("浙江")},
        {QStringLiteral("City"), QStringLiteral("杭州")},
        {QStringLiteral("stuffStatus"), 5},
        {QStringLiteral("haveInvoice"), false},
        {QStringLiteral("shangjiabianma"), QStringLiteral("00%1").arg(n)},
    };
}

// The item saver's path: appendRow per item, one transaction for the batch.
void BM_InsertItems(benchmark::State &state)
{
    Folder folder;
    App::Database &db = App::db();
    QList<QVariantMap> rows;
    rows.reserve(kItems);
    for (int n = 0; n < kItems; ++n)
        rows << itemRow(QStringLiteral("2024010100000%1").arg(n % kShops, 4, 10, QLatin1Char('0')), n);
    // The rows are built before the loop, so only the appends and the commit are timed.
    for (auto _ : state) {

        App::Transaction tx(db);
        for (const QVariantMap &row : std::as_const(rows))
            App::appendRow(db, QStringLiteral("ItemInfo"), row);
        tx.commit();
    }
    // kIsRate divides the row total by the measured time, which gives rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}
// One iteration, since each further pass would append another 100,000 rows to the same database.
BENCHMARK(BM_InsertItems)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LoadShopList(benchmark::State &state)
{
    Folder folder;
    App::Database &db = App::db();
    {
        App::Transaction tx(db);
        for (int s = 0; s < kShops; ++s) {
            App::NewShop shop;
            shop.ShopName = QStringLiteral("店铺 %1").arg(s);
            // ShopType cycles over 500 values.
            shop.ShopType = s % 500;
            shop.createLogFolder = false;
            // Each shop's creation time is s milliseconds later than the last, so no two shops
            // share one.
            App::ShopStore(db).create(shop, QDateTime::currentDateTime().addMSecs(s));
        }
        // The shops are read back for the ShopIDs that create assigned, and items are then dealt
        // round-robin over them.
        const QList<App::TShop> shops = App::ShopStore(db).list();
        for (int n = 0; n < kItems; ++n)
            App::appendRow(db, QStringLiteral("ItemInfo"), itemRow(shops[n % kShops].ShopID, n));
        tx.commit();
    }
    qsizetype count = 0;
    // Only the listing is timed, since the shops and items were made before the loop.
    for (auto _ : state) {
        const QList<App::TShop> list = App::ShopStore(db).list();
        count = list.size();
        // This keeps the compiler from dropping the otherwise unused list.
        benchmark::DoNotOptimize(list.constData());
    }
    // Any shop count other than 1,000 marks the run as failed.
    if (count != kShops)
        state.SkipWithError("wrong shop count");
}
BENCHMARK(BM_LoadShopList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Bench::run sets up the offscreen application and the shared picture pool, then runs the
    // registered benchmarks.
    return Bench::run(argc, argv);
}
