/*
 * Draws a text watermark onto pictures and keeps its settings in the config section named by
 * kSection. load() and save() move the fields to and from App::Config, and setFont() and
 * setColor() take values from the font and colour dialogs. font() and drawColor() turn the
 * settings into what QPainter needs. drawWatermark() places the text with watermarkOrigin(),
 * clamps it inside the picture and paints it on a white layer. The white pixels are then made
 * transparent, and the layer is blended in at the syPosition opacity.
 */
#include "pictures/Watermark.h"

#include "app/Config.h"

#include <QFontMetrics>
#include <QPainter>

namespace Pictures {

namespace {
// The one config section for every key that load() reads and save() writes.
const QString kSection = QStringLiteral("shuiyin");
}

WatermarkSettings WatermarkSettings::load(const App::Config &config)
{
    WatermarkSettings s;
    // Only the low 24 bits (0x00BBGGRR) are kept. A stored -1, for example, becomes 0xFFFFFF,
    // which is white.
    s.FontColor = quint32(config.integer(kSection, QStringLiteral("FontColor"))) & 0xFFFFFFu;
    s.FontSize = config.integer(kSection, QStringLiteral("FontSize"));
    s.FontName = config.text(kSection, QStringLiteral("FontName"));
    // Clamped to the ranges drawWatermark and watermarkOrigin work in: 0..255 for opacity and
    // 0..1000 thousandths for the position.
    s.syPosition = qBound(0, config.integer(kSection, QStringLiteral("syPosition")), 255);
    s.syYPosition = qBound(0, config.integer(kSection, QStringLiteral("syYPosition")), 1000);
    s.syXPosition = qBound(0, config.integer(kSection, QStringLiteral("syXPosition")), 1000);
    s.SYText = config.text(kSection, QStringLiteral("SYText"));
    s.ItemTitle = config.flag(kSection, QStringLiteral("ItemTitle"));
    return s;
}

void WatermarkSettings::save(App::Config &config) const
{
    config.setInteger(kSection, QStringLiteral("FontColor"), int(FontColor));
    config.setInteger(kSection, QStringLiteral("FontSize"), FontSize);
    config.setText(kSection, QStringLiteral("FontName"), FontName);
    config.setInteger(kSection, QStringLiteral("syPosition"), syPosition);
    config.setInteger(kSection, QStringLiteral("syYPosition"), syYPosition);
    config.setInteger(kSection, QStringLiteral("syXPosition"), syXPosition);
}

QFont WatermarkSettings::font() const
{
    QFont f(FontName);
    // Points at the 96 dots per inch the settings were made for; pictures
    // carry no reliable resolution of their own.
    f.setPixelSize(qMax(1, qRound(FontSize * 96.0 / 72.0)));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    // With no antialiasing, every text pixel is either the pen colour or untouched white, so the
    // white-to-transparent pass in drawWatermark leaves no pale fringe.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

QColor WatermarkSettings::drawColor() const
{
    const int r = int(FontColor & 0xFF);
    const int g = int((FontColor >> 8) & 0xFF);
    const int b = int((FontColor >> 16) & 0xFF);
    // Pure white is nudged to (254,255,255) because drawWatermark clears every pixel whose RGB is
    // exactly 0xFFFFFF.
    if (r == 255 && g == 255 && b == 255)
        return QColor(254, 255, 255);
    return QColor(r, g, b);
}

void WatermarkSettings::setFont(const QFont &f)
{
    FontName = f.family();
    // A font sized in pixels reports pointSize() -1, and the previous FontSize is then kept.
    if (f.pointSize() > 0)
        FontSize = f.pointSize();
    bold = f.bold();
    italic = f.italic();
    underline = f.underline();
    strikeOut = f.strikeOut();
}

void WatermarkSettings::setColor(const QColor &c)
{
    // Packs the colour as 0x00BBGGRR, red in the lowest byte, matching drawColor(). Red 255 with
    // green 255 gives 65535.
    FontColor = quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QPoint watermarkOrigin(const QSize &size, const WatermarkSettings &s)
{
    // The 64-bit product avoids int overflow on large pictures. With width 800 and syXPosition 60,
    // x = 48.
    const qint64 x = qint64(size.width()) * s.syXPosition / 1000;
    // The Y value counts from the bottom. With height 600 and syYPosition 60, y = 600 * 940 / 1000
    // = 564.
    const qint64 y = qint64(size.height()) * (1000 - s.syYPosition) / 1000;
    return {int(x), int(y)};
}

void drawWatermark(QImage &image, const QString &text, const WatermarkSettings &s)
{
    // The conversion happens before the early return, so the image is RGB32 even when nothing is
    // drawn.
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (text.isEmpty() || image.isNull())
        return;
    // The text is kept whole inside the picture: a position near the right or
    // bottom edge (the default one on a small picture, or the bottom edge
    // itself) moves it in just far enough, instead of cutting it off.
    const QFont font = s.font();
    const QFontMetrics metrics(font);
    const QSize textSize(metrics.horizontalAdvance(text), metrics.height());
    QPoint origin = watermarkOrigin(image.size(), s);
    // With a picture 800 wide and text 300 wide, x is at most 500. Text wider than the picture
    // starts at 0.
    origin.setX(qMax(0, qMin(origin.x(), image.width() - textSize.width())));
    origin.setY(qMax(0, qMin(origin.y(), image.height() - textSize.height())));
    // Outside the layer nothing but white would be drawn, and white turns
    // transparent: only the text's own box needs a layer.
    const QRect box = QRect(origin, image.size()).intersected(image.rect());
    if (box.isEmpty())
        return;
    QImage layer(box.size(), QImage::Format_ARGB32);
    // The white background is what the pixel loop below turns transparent.
    layer.fill(Qt::white);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(s.drawColor());
        p.drawText(QRect(QPoint(0, 0), QSize(box.width(), box.height())),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    // Each pure-white pixel becomes 0, which is fully transparent. Text pixels keep alpha 255
    // until the opacity is applied in drawImage.
    for (int y = 0; y < layer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu)
                line[x] = 0;
    }
    QPainter p(&image);
    // syPosition 188, for example, blends the layer at 188/255, about 0.74 opacity.
    p.setOpacity(qBound(0, s.syPosition, 255) / 255.0);
    p.drawImage(box.topLeft(), layer);
}

} // namespace Pictures
