/*
 * Draws each shop icon at run time as a coloured rounded square with a white glyph, at three
 * sizes.
 */
#include "window/ShopIcons.h"

#include <QPainter>
#include <QPixmap>

namespace Window {

namespace {

// The corner radius is size/5 and the font is 3/4 of the size: 16 gives 3.2 and 12 px, and 32
// gives 6.4 and 24 px.
QPixmap badge(int size, const QColor &fill, const QString &glyph)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setPixelSize(size * 3 / 4);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

QIcon icon(const QColor &fill, const QString &glyph)
{
    QIcon i;
    // Supplying 16, 24 and 32 px pixmaps lets QIcon pick the nearest one for each view.
    for (int size : {16, 24, 32})
        i.addPixmap(badge(size, fill, glyph));
    return i;
}

} // namespace

QList<QIcon> shopIcons()
{
    return {icon(QColor(0xff, 0x66, 0x00), QStringLiteral("淘")), icon(QColor(0xe6, 0x3c, 0x1e), QStringLiteral("阿")),
            icon(QColor(0x1e, 0x6f, 0xd9), QStringLiteral("拍")), icon(QColor(0x2e, 0x9d, 0x4a), QStringLiteral("✔")),
            icon(QColor(0xc8, 0x10, 0x2e), QStringLiteral("京"))};
}

} // namespace Window
