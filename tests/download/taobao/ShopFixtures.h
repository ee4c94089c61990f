/*
 * Reads the fixture pages of a small fake shop, serves them encoded as GBK, draws test pictures
 * and routes the whole shop on a FakeMarket. serveShop is the entry point: it routes the seller
 * search, the home page, the list pages and, for each of kItems, its item page and three pictures.
 * Item pages are filled from the item.htm template by itemPage. After a run, targetHits and
 * itemHits count what the market was asked for.
 */
#pragma once
// The small fake shop under tests/data/taobao/shop: fixture pages (kept as
// UTF-8, served as GBK like the marketplace), item pages and pictures.
#include "QtPrint.h"
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QString>

namespace ShopFixtures {

// Returns an empty string when the file cannot be opened; KARVELO_TEST_DATA is a path literal
// joined at compile time.
inline QString text(const QString &name)
{
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/taobao/shop/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

inline Test::FakeMarket::Response page(const QString &name)
{
    return Test::FakeMarket::html(Test::FakeMarket::gbk(text(name)));
}

// The left half of the columns is painted `left`, the rest `right`: for w = 60, columns 0 to 29
// are left and 30 to 59 right.
inline QByteArray picture(int w, int h, const char *format, QColor left = Qt::red, QColor right = Qt::blue)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(right);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixelColor(x, y, left);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Only body and content type are set; everything else keeps Response's defaults.
inline Test::FakeMarket::Response image(const QByteArray &bytes, const QByteArray &type = "image/jpeg")
{
    Test::FakeMarket::Response r;
    r.body = bytes;
    r.contentType = type;
    return r;
}

inline const QString kShop = QStringLiteral("https://shop123456.taobao.com/");
inline const QString kShopHost = QStringLiteral("shop123456.taobao.com");

// A minimal item page: id, title, price and gallery pictures named
// "<id>_<n>.jpg" on the image host.
inline QString itemPage(const QString &id, const QString &title, const QString &price, int pictures)
{
    // With pictures = 2 and id "1001" this gives two entries, "1001_1.jpg_60x60.jpg" and
    // "1001_2.jpg_60x60.jpg".
    QString gallery;
    for (int n = 1; n <= pictures; ++n)
        gallery += QStringLiteral("<li class=\"tb-pic tb-s40\"><a href=\"#\"><img src=\"//img.alicdn.com/bao/uploaded/i1/%1_%2.jpg_60x60.jpg\" /></a></li>\n")
                       .arg(id).arg(n);
    // Each placeholder is replaced everywhere it occurs in the template.
    return text(QStringLiteral("item.htm"))
        .replace(QLatin1String("{id}"), id)
        .replace(QLatin1String("{title}"), title)
        .replace(QLatin1String("{price}"), price)
        .replace(QLatin1String("{gallery}"), gallery);
}

inline QString categoryTarget(int page)
{
    return QStringLiteral("/category.htm?spm=a1z10.3.0.0.o2Ys5n&pageNo=%1&search=y&tsearch=y").arg(page);
}

// Fields point at string literals; ids and prices are read as Latin-1, titles as UTF-8.
struct Item {
    const char *id;
    const char *title;
    const char *price;
};
// The items of the two list pages (1002 is shown twice on page 1).
inline const Item kItems[] = {{"1001", "红色连衣裙 夏季新款", "128.00"}, {"1002", "白色衬衫 男款", "89.00"},
                              {"1003", "牛仔裤 直筒", "159.00"},     {"1004", "黑色外套 冬季", "299.00"},
                              {"1005", "山寨 仿品 手表", "35.00"},   {"1006", "羊毛围巾", "66.00"}};

// Routes the whole fake shop: seller search, home page, both list pages (the
// second one asynchronous), the category walk, item pages and pictures.
inline void serveShop(Test::FakeMarket &m)
{
    // Kept as UTF-8 bytes, unlike the GBK shop pages below.
    Test::FakeMarket::Response search = Test::FakeMarket::html(text(QStringLiteral("shopsearch.htm")).toUtf8());
    search.contentType = "text/html; charset=utf-8";   // the search site is UTF-8
    m.route("shopsearch.taobao.com", "/search", search);
    m.route(kShopHost, "/", page(QStringLiteral("shop_home.htm")));
    m.route(kShopHost, categoryTarget(1), page(QStringLiteral("list_page1.htm")));
    m.route(kShopHost, categoryTarget(2), page(QStringLiteral("list_page2.htm")));
    // A second, shorter address of page 2 answers with the same page.
    m.route(kShopHost, "/category.htm?pageNo=2&search=y", page(QStringLiteral("list_page2.htm")));
    m.route(kShopHost, "/i/asynSearch.htm", page(QStringLiteral("list_async2.htm")));
    const QByteArray jpeg = picture(120, 80, "JPG");
    // Each item page answers both with and without "&rn=abc"; its main picture and both gallery
    // pictures share one 120x80 JPEG.
    for (const Item &it : kItems) {
        const QString id = QString::fromLatin1(it.id);
        const auto body = Test::FakeMarket::html(
            Test::FakeMarket::gbk(itemPage(id, QString::fromUtf8(it.title), QString::fromLatin1(it.price), 2)));
        m.route("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(id), body);
        m.route("item.taobao.com", QStringLiteral("/item.htm?id=%1").arg(id), body);
        m.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1.jpg").arg(id), image(jpeg));
        for (int n = 1; n <= 2; ++n)
            m.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(n), image(jpeg));
    }
}

// Counts requests whose target matches exactly, repeats included.
inline int targetHits(const Test::FakeMarket &m, const QString &target)
{
    int n = 0;
    for (const auto &r : m.requests())
        n += r.target == target ? 1 : 0;
    return n;
}

// Distinct items whose page was asked for.
inline int itemHits(const Test::FakeMarket &m)
{
    QSet<QString> ids;
    for (const auto &r : m.requests())
        if (r.host == QLatin1String("item.taobao.com") && r.path == QLatin1String("/item.htm"))
            ids.insert(r.target.section(u'=', 1).section(u'&', 0, 0));
    return int(ids.size());
}

} // namespace ShopFixtures
