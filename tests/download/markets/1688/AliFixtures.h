#pragma once
// The small fake 1688 shop under tests/data/1688: a shop home page, two offer
// list pages, two offer-search pages, offer pages made from one template, the
// description service and custom-area answers, and the pictures. Pages are
// kept as UTF-8 and served as GBK like the marketplace.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

namespace AliFixtures {

inline const QString kShopHost = QStringLiteral("shop7788.1688.com");
inline const QString kShop = QStringLiteral("https://shop7788.1688.com/");
inline const QString kDescTarget =
    QStringLiteral("/offer/ajax/OfferDesc.do?offerId=%1&callback=jQuery17207465487949737681_1346969652820");

inline QString text(const QString &name)
{
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/1688/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A page: GBK, padded past the length under which a page counts as restricted.
inline Test::FakeMarket::Response page(const QString &html)
{
    return Test::FakeMarket::html(Test::FakeMarket::padded(Test::FakeMarket::gbk(html), 2000));
}

inline QByteArray jpeg(int w = 90, int h = 60)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

struct Offer {
    const char *id;
    const char *title;
    const char *price;
    const char *lowPrice;
};
inline const Offer kOffers[] = {{"5001", "不锈钢螺丝 M4", "12.50", "11.00"},
                                {"5002", "镀锌螺母 M6", "3.20", "2.90"},
                                {"5003", "膨胀螺栓 M8", "8.80", "7.60-8.00"}};

inline QString offerPage(const Offer &o)
{
    return text(QStringLiteral("offer.htm"))
        .replace(QLatin1String("{id}"), QLatin1String(o.id))
        .replace(QLatin1String("{title}"), QString::fromUtf8(o.title))
        .replace(QLatin1String("{price}"), QLatin1String(o.price))
        .replace(QLatin1String("{lowprice}"), QLatin1String(o.lowPrice));
}

inline void serveOffer(Test::FakeMarket &m, const Offer &o, const QByteArray &picture)
{
    const QString id = QString::fromLatin1(o.id);
    m.route("detail.1688.com", "/offer/" + id + ".html", page(offerPage(o)));
    const QString desc = text(QStringLiteral("desc.js")).replace(QLatin1String("{id}"), id).replace(
        QLatin1String("{title}"), QString::fromUtf8(o.title));
    m.route("laputa.1688.com", kDescTarget.arg(id), Test::FakeMarket::html(Test::FakeMarket::gbk(desc)));
    m.route("img.1688.com", "/desc/" + id + ".js",
            Test::FakeMarket::html(Test::FakeMarket::gbk(text(QStringLiteral("custom_area.js")).replace(QLatin1String("{id}"), id))));
    Test::FakeMarket::Response pic;
    pic.body = picture;
    pic.contentType = "image/jpeg";
    for (const QString &name : {id + "_1.jpg", id + "_2.jpg", id + "_s1.jpg"})
        m.route("cbu01.alicdn.com", "/img/ibank/" + name, pic);
}

// The shop, its two list pages, the search pages and every offer.
inline void serveShop(Test::FakeMarket &m)
{
    m.route(kShopHost, "/", page(text(QStringLiteral("shop_home.htm"))));
    m.route(kShopHost, "/page/offerlist.htm", page(text(QStringLiteral("offerlist_1.htm"))));
    m.route(kShopHost, "/page/offerlist.htm?pageNum=2&sortType=tradenumdown", page(text(QStringLiteral("offerlist_2.htm"))));
    m.route("s.1688.com", "/selloffer/offer_search.htm?keywords=abc&pageSize=20&tab=taoSearch&beginPage=1",
            page(text(QStringLiteral("search_1.htm"))));
    m.route("s.1688.com", "/selloffer/offer_search.htm?keywords=abc&pageSize=20&tab=taoSearch&beginPage=2",
            page(text(QStringLiteral("search_2.htm"))));
    const QByteArray picture = jpeg();
    for (const Offer &o : kOffers)
        serveOffer(m, o, picture);
}

inline int offerHits(const Test::FakeMarket &m)
{
    int n = 0;
    for (const Offer &o : kOffers)
        n += m.hits("detail.1688.com", "/offer/" + QString::fromLatin1(o.id) + ".html");
    return n;
}

} // namespace AliFixtures
