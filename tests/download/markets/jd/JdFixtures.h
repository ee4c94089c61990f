#pragma once
// The small fake JD under tests/data/jd: a category of two list pages, a
// search of two result pages, a shop whose search module renders its items
// (shop home, its search page, two module answers), three items made from
// one template with their price and description answers, and the pictures.
// Item pages are kept as UTF-8 and served as GBK like the marketplace; list
// pages and answers are UTF-8.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace JdFixtures {

inline const QString kCategory = QStringLiteral("https://list.jd.com/list.html?cat=670");
inline const QString kSearch = QStringLiteral("https://search.jd.com/Search?keyword=cup&enc=utf-8");
inline const QString kShop = QStringLiteral("https://mall.jd.com/index-1000.html");
inline const QString kModuleQuery = QStringLiteral(
    "/module/getModuleHtml.html?appId=A1&pageNo=%1&categoryId=0&pageSize=60&domainKey=dk&pagePrototypeId=8"
    "&pageInstanceId=PI1&moduleInstanceId=MI1&shopId=1000&templateId=T1&prototypeId=P1&venderId=2000");

inline QString text(const QString &name)
{
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/jd/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline Test::FakeMarket::Response utf8(const QString &html)
{
    Test::FakeMarket::Response r = Test::FakeMarket::html(html.toUtf8());
    r.contentType = "text/html; charset=utf-8";
    return r;
}

inline QByteArray jpeg(int w = 80, int h = 80)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

struct Item {
    const char *id;
    const char *title;
    const char *price;
    bool freeShipping;
};
inline const Item kItems[] = {{"200001", "不锈钢保温杯 500ml", "89.00", true},
                              {"200002", "真空保温壶 1L", "129.50", false},
                              {"200003", "儿童吸管杯", "45.90", false}};

inline QString itemPage(const Item &i)
{
    return text(QStringLiteral("item.htm"))
        .replace(QLatin1String("{id}"), QLatin1String(i.id))
        .replace(QLatin1String("{title}"), QString::fromUtf8(i.title))
        .replace(QLatin1String("{shipping}"), i.freeShipping ? QStringLiteral("免运费") : QStringLiteral("运费 6 元"));
}

// An item page as JD serves it: GBK, long enough not to count as restricted.
inline Test::FakeMarket::Response itemResponse(const QString &html)
{
    return Test::FakeMarket::html(Test::FakeMarket::padded(Test::FakeMarket::gbk(html), 2000));
}

inline QString priceTarget(const QString &id)
{
    return QStringLiteral("/prices/get?skuid=J_%1&type=1&area=1_72_4137&callback=cnp").arg(id);
}

inline void serveItem(Test::FakeMarket &m, const Item &i, const QByteArray &picture)
{
    const QString id = QString::fromLatin1(i.id);
    m.route("item.jd.com", "/" + id + ".html", itemResponse(itemPage(i)));
    m.route("p.3.cn", priceTarget(id),
            utf8(QStringLiteral("cnp([{\"id\":\"J_%1\",\"p\":\"%2\",\"m\":\"0.00\"}]);\n").arg(id, QLatin1String(i.price))));
    m.route("dx.3.cn", "/desc/" + id + "?cdn=2&callback=showdesc",
            utf8(text(QStringLiteral("desc.js")).replace(QLatin1String("{id}"), id).replace(QLatin1String("{title}"),
                                                                                          QString::fromUtf8(i.title))));
    Test::FakeMarket::Response pic;
    pic.body = picture;
    pic.contentType = "image/jpeg";
    for (const QString &path : {"/n12/jfs/t1/" + id + "/main.jpg", "/n12/jfs/t1/" + id + "/a1.jpg", "/jfs/t1/" + id + "/a2.jpg"})
        m.route("img10.360buyimg.com", path, pic);
}

// The category, the search, the shop and every item.
inline void serveAll(Test::FakeMarket &m)
{
    m.route("list.jd.com", "/list.html?cat=670", utf8(text(QStringLiteral("list_1.htm"))));
    m.route("list.jd.com", "/list.html?cat=670&page=2", utf8(text(QStringLiteral("list_2.htm"))));
    m.route("search.jd.com", "/Search?keyword=cup&enc=utf-8", utf8(text(QStringLiteral("search_1.htm"))));
    m.route("search.jd.com", "/Search?keyword=cup&enc=utf-8&page=2", utf8(text(QStringLiteral("search_2.htm"))));
    m.route("mall.jd.com", "/index-1000.html", utf8(text(QStringLiteral("shop_home.htm"))));
    m.route("mall.jd.com", "/advance_search-1000-2000-3000-0-0-0-1-1-60.html", utf8(text(QStringLiteral("shop_search.htm"))));
    m.route("mall.jd.com", "/advance_search-1000-2000-3000-0-0-0-1-2-60.html", utf8(text(QStringLiteral("shop_search.htm"))));
    m.route("mall.jd.com", kModuleQuery.arg(1), utf8(text(QStringLiteral("module_1.htm"))));
    m.route("mall.jd.com", kModuleQuery.arg(2), utf8(text(QStringLiteral("module_2.htm"))));
    const QByteArray picture = jpeg();
    for (const Item &i : kItems)
        serveItem(m, i, picture);
}

inline int itemHits(const Test::FakeMarket &m)
{
    int n = 0;
    for (const Item &i : kItems)
        n += m.hits("item.jd.com", "/" + QString::fromLatin1(i.id) + ".html");
    return n;
}

} // namespace JdFixtures
