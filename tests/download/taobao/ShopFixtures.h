#pragma once
// The small fake shop under tests/data/taobao/shop: fixture pages (kept as
// UTF-8, served as GBK like the marketplace), item pages and pictures.
#include "QtPrint.h"
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

namespace ShopFixtures {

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

inline Test::FakeMarket::Response image(const QByteArray &bytes, const QByteArray &type = "image/jpeg")
{
    Test::FakeMarket::Response r;
    r.body = bytes;
    r.contentType = type;
    return r;
}

inline const QString kShop = QStringLiteral("https://shop123456.taobao.com/");
inline const QString kShopHost = QStringLiteral("shop123456.taobao.com");

} // namespace ShopFixtures
