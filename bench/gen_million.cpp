// Writes the program folder of a million items that bench_million reads:
// 100 shops (one of 100,000 items, the rest of 10,000 each) made through the
// program's own stores, with descriptions of about 3 KB of UTF-8, SKU texts
// written by the SKU codec, five picture names per item, and the picture
// files of the one shop the benchmarks export.
//
//   gen_million [--pic-kb N]      (folder: Million::folder())
//
// Shops made by an earlier run are kept; missing picture files are written.
#include "Million.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "app/SkuText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <optional>

namespace {

// Random picks from these phrases fill both the description paragraphs and the titles.
const QStringList kWords = {
    QStringLiteral("纯棉面料柔软亲肤"), QStringLiteral("夏季新款宽松百搭"), QStringLiteral("经典款式不挑身材"),
    QStringLiteral("做工精细走线整齐"), QStringLiteral("透气吸汗穿着舒适"), QStringLiteral("多色可选满足不同搭配"),
    QStringLiteral("实物拍摄颜色以实物为准"), QStringLiteral("机洗不变形不起球"), QStringLiteral("韩版修身显瘦"),
    QStringLiteral("加厚保暖秋冬必备"), QStringLiteral("手感细腻垂感好"), QStringLiteral("品质保证七天无理由退换"),
    QStringLiteral("厂家直销价格实惠"), QStringLiteral("精选优质原料"), QStringLiteral("简约大方时尚潮流"),
    QStringLiteral("适合日常通勤与休闲"),
};
// colours is always 2 or 3, so only the first three entries are used.
const QStringList kColours = {QStringLiteral("黑色"), QStringLiteral("白色"), QStringLiteral("藏青色"),
                              QStringLiteral("灰色"), QStringLiteral("酒红色"), QStringLiteral("卡其色")};
// sizes is 2, 3 or 4, so only the first four entries are used.
const QStringList kSizes = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL"),
                            QStringLiteral("XXL")};

// Four random 32-bit words are written as 8 zero-padded hex digits each, giving 32 upper-case hex
// characters. These serve as picture names and as picture-address parts in descriptions.
QString hex32(QRandomGenerator &rng)
{
    QString s;
    for (int i = 0; i < 4; ++i)
        s += QStringLiteral("%1").arg(rng.generate(), 8, 16, QLatin1Char('0'));
    return s.toUpper();
}

QString description(QRandomGenerator &rng, qint64 itemId)
{
    // 2.8 to 3.2 KB of UTF-8: paragraphs of Chinese text and picture tags, as a shop's detail page.
    const int target = 2800 + int(rng.bounded(400));
    QString d = QStringLiteral("<div style=\"width:750px;margin:0 auto\">");
    // The opening tag is ASCII, so its character count equals its UTF-8 byte count.
    int bytes = d.size();
    // The loop stops only once the target is reached, so the last paragraph can run past it. Every
    // third paragraph (n = 2, 5, 8 …) is a picture tag.
    for (int n = 0; bytes < target; ++n) {
        QString p;
        if (n % 3 == 2)
            p = QStringLiteral("<p><img src=\"https://img.alicdn.com/imgextra/i%1/%2/O1CN01%3.jpg\" align=\"absmiddle\"></p>")
                    .arg(1 + n % 4)
                    .arg(2200000000LL + itemId % 1000000)
                    .arg(hex32(rng).left(20));
        else {
            p = QStringLiteral("<p style=\"font-size:14px\">");
            for (int w = 0; w < 4; ++w)
                p += kWords[rng.bounded(int(kWords.size()))] + QStringLiteral("，");
            p += QStringLiteral("第%1段。</p>").arg(n + 1);
        }
        d += p;
        // Bytes are counted through toUtf8() because each Chinese character takes 3 bytes but only
        // one QString unit.
        bytes += int(p.toUtf8().size());
    }
    return d + QStringLiteral("</div>");
}

QVariantMap itemValues(QRandomGenerator &rng, const QString &shopId, qint64 serial, QStringList *pictures)
{
    // Each serial gives a different item ID. For example, serial 0 gives 600000000000 and serial 1
    // gives 600000007919.
    const qint64 itemId = 600000000000LL + serial * 7919;
    const QString id = QString::number(itemId);
    pictures->clear();
    for (int p = 0; p < Million::kPicturesPerItem; ++p)
        *pictures << hex32(rng) + QStringLiteral(".jpg");

    // Two to three colours by two to four sizes, through the SKU codec.
    const int colours = 2 + int(rng.bounded(2));
    const int sizes = 2 + int(rng.bounded(3));
    QStringList ids;
    QList<App::SkuText::GroupValue> groups;
    QList<App::SkuText::NamedValue> names;
    QList<App::SkuText::PriceQty> prices;
    // The price is a whole number from 29 to 228.
    const double price = 29 + rng.bounded(200);
    for (int c = 0; c < colours; ++c) {
        const QString pv = QStringLiteral("1627207:%1").arg(28341 + c);
        ids << pv;
        groups.append({QStringLiteral("颜色分类"), kColours[c]});
        names.append({pv, kColours[c]});
    }
    for (int s = 0; s < sizes; ++s) {
        const QString pv = QStringLiteral("20509:%1").arg(28314 + s);
        ids << pv;
        groups.append({QStringLiteral("尺码"), kSizes[s]});
        names.append({pv, kSizes[s]});
    }
    // There is one price entry per colour and size pair, keyed by the same value IDs listed above.
    // The price rises by 5 with each size step, and the quantity runs from 10 to 209. For example,
    // 3 colours by 4 sizes gives 12 entries.
    for (int c = 0; c < colours; ++c)
        for (int s = 0; s < sizes; ++s)
            prices.append({QString::number(price + s * 5, 'f', 2) + QStringLiteral("0000"),
                           QString::number(10 + rng.bounded(200)), QString(),
                           QStringLiteral("1627207:%1;20509:%2").arg(28341 + c).arg(28314 + s)});
    const QString priceQty = App::SkuText::writePriceQty(prices);
    const QString skuNames = App::SkuText::writeNames(names);

    QString title = QStringLiteral("2026新款");
    for (int w = 0; w < 3; ++w)
        title += kWords[rng.bounded(int(kWords.size()))].left(4);
    title += QStringLiteral("男女同款T恤 %1").arg(serial);

    // ServerItemID cycles through 997 seller names. PicList ends with a ';'. LocalPic and pictURL
    // both name the first of the five pictures.
    return {
        {QStringLiteral("ShopID"), shopId},
        {QStringLiteral("ItemID"), id},
        {QStringLiteral("ServerItemID"), QStringLiteral("卖家%1").arg(serial % 997)},
        {QStringLiteral("title"), title},
        {QStringLiteral("price"), price},
        {QStringLiteral("quantity"), 100 + int(rng.bounded(900))},
        {QStringLiteral("category"), 50000436},
        {QStringLiteral("CatPathStr"), QStringLiteral("男装>>T恤")},
        {QStringLiteral("description"), description(rng, itemId)},
        {QStringLiteral("properties"), QStringLiteral("20000:29534;20021:105255;122216347:728146012;")},
        {QStringLiteral("propertiesStr"), QStringLiteral("品牌:其他;材质:棉;袖长:短袖;")},
        {QStringLiteral("SellProperties"), App::SkuText::writeIds(ids)},
        {QStringLiteral("SellpropertiesStr"), App::SkuText::writeGroupValues(groups)},
        {QStringLiteral("SellProperties_Name"), skuNames},
        {QStringLiteral("SellProperties_Price_Qty"), priceQty},
        {QStringLiteral("SellProperties_Price_Qty_Text"), App::SkuText::priceQtyTextFor(priceQty, skuNames)},
        {QStringLiteral("PicList"), pictures->join(u';') + u';'},
        {QStringLiteral("LocalPic"), QStringLiteral("data\\%1\\%2").arg(shopId, pictures->first())},
        {QStringLiteral("pictURL"), QStringLiteral("https://img.alicdn.com/bao/uploaded/i1/%1").arg(pictures->first())},
        {QStringLiteral("ItemURL"), QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(id)},
        {QStringLiteral("prov"), QStringLiteral("浙江")},
        {QStringLiteral("City"), QStringLiteral("杭州")},
        {QStringLiteral("stuffStatus"), 5},
        {QStringLiteral("auctionType"), QStringLiteral("b")},
        {QStringLiteral("haveInvoice"), false},
        {QStringLiteral("shangjiabianma"), QStringLiteral("TX-%1").arg(serial)},
    };
}

void writePicture(const QString &path, QByteArray &bytes, qint64 n)
{
    // The first 12 bytes are overwritten with n, padded with spaces, so each written file differs
    // while the rest of the bytes are shared. A failed open or a short write ends the process.
    bytes.replace(0, 12, QByteArray::number(n).leftJustified(12, ' '));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The default is 50 KB. The flag counts only when a value follows it. i > 0 skips the program
    // name.
    int picKb = 50;
    if (const qsizetype i = args.indexOf(QStringLiteral("--pic-kb")); i > 0 && i + 1 < args.size())
        picKb = args[i + 1].toInt();
    const QString dir = Million::folder();
    QDir().mkpath(dir);
    App::setAppPath(dir);
    const QString file = dir + QStringLiteral("/qzData.dat");
    // The fresh database is copied only when no file exists yet, so a rerun keeps the shops
    // already made.
    if (!QFile::exists(file) && !QFile::copy(QStringLiteral(KARVELO_FRESH_DB), file)) {
        std::fprintf(stderr, "cannot copy the fresh database to %s\n", qPrintable(file));
        return 1;
    }
    App::Database::setProgramFile(file);
    App::Database &db = App::db();
    App::ShopStore shops(db);
    App::ItemStore items(db);
    QElapsedTimer timer;
    timer.start();

    QList<App::TShop> list = shops.list();
    qint64 serial = 0;
    QRandomGenerator rng(20261214);
    QStringList pictures;
    QByteArray picture(picKb * 1024, Qt::Uninitialized);
    // Seed 7 fills the picture buffer with the same random words on every run. It is filled in
    // whole 32-bit words.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
    for (int s = 0; s < Million::kShops; ++s) {
        // Shop 0 is the big shop.
        const int count = s == 0 ? Million::kBigShopItems : Million::kShopItems;
        // A shop at position s from an earlier run must hold the count expected for s. It is then
        // skipped, and serial still advances by its count, so the new shops carry on the
        // numbering.
        if (s < list.size()) {
            // Made by an earlier run.
            if (list[s].ItemCount != count) {
                std::fprintf(stderr, "shop %d holds %d items: delete %s and start again\n", s, list[s].ItemCount,
                             qPrintable(dir));
                return 1;
            }
            serial += count;
            continue;
        }
        App::NewShop n;
        n.ShopName = Million::shopName(s);
        n.ShopURL = QStringLiteral("https://shop%1.taobao.com/").arg(100000 + s);
        n.ServerShopID = QString::number(100000 + s);
        n.createLogFolder = false;
        // Each shop's creation time is offset by s seconds.
        const App::TShop shop = shops.create(n, QDateTime::currentDateTime().addSecs(s));
        std::optional<App::Transaction> tx;
        for (int i = 0; i < count; ++i, ++serial) {
            // Big transactions: one commit per 20,000 rows.
            if (i % 20000 == 0) {
                if (tx)
                    tx->commit();
                tx.emplace(db);
            }
            items.append(itemValues(rng, shop.ShopID, serial, &pictures));
        }
        tx->commit();
        std::printf("shop %d/%d (%s, %d items): %.0f s\n", s + 1, Million::kShops, qPrintable(shop.ShopID), count,
                    timer.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    // The picture files of the exported shop, named as its rows name them.
    list = shops.list();
    const QString data = App::ensureShopDataDir(list[Million::kExportShop].ShopID);
    qint64 written = 0;
    items.forEachOfShop(list[Million::kExportShop].ShopID, {QStringLiteral("PicList")}, [&](const QVariantMap &row) {
        // SkipEmptyParts drops the empty part after PicList's trailing ';'.
        const QStringList names = row.value(QStringLiteral("PicList")).toString().split(u';', Qt::SkipEmptyParts);
        for (const QString &name : names)
            if (!QFile::exists(data + name))
                writePicture(data + name, picture, ++written);
        return true;
    });
    std::printf("%lld picture files written (%d KB each)\n", written, picKb);
    // The SQLite checkpoint moves the logged pages into the main file and empties the write-ahead
    // log.
    db.tryExec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::printf("done: %lld items in %.0f s\n", serial, timer.elapsed() / 1000.0);
    return 0;
}
