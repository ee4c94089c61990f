#pragma once
// The generated program folder of a million items, shared by the generator
// (gen_million) and bench_million: where it lives and which shops the
// benchmarks use.
#include <QString>
#include <QtGlobal>

namespace Million {

constexpr int kShops = 100;
constexpr int kBigShopItems = 100000;    // shop 0
constexpr int kShopItems = 10000;        // every other shop
constexpr int kPicturesPerItem = 5;
constexpr int kExportShop = 1;           // the shop whose pictures exist on disk
constexpr qint64 kTotalItems = kBigShopItems + qint64(kShops - 1) * kShopItems;

// KARVELO_BENCH_DATA or /work/bench-data/million: the program folder
// (qzData.dat, data/<ShopID>/).
inline QString folder()
{
    const QString dir = qEnvironmentVariable("KARVELO_BENCH_DATA");
    return dir.isEmpty() ? QStringLiteral("/work/bench-data/million") : dir;
}

inline QString shopName(int n)
{
    return n == 0 ? QStringLiteral("十万宝贝旗舰店") : QStringLiteral("生成店铺%1号").arg(n, 3, 10, QLatin1Char('0'));
}

} // namespace Million
