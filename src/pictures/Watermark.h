#pragma once
// The text watermark: its settings (qzConfig.ini, section "shuiyin") and the
// drawing shared by picture moving and the preview dialog.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

namespace App {
class Config;
}

namespace Pictures {

struct WatermarkSettings {
    QString FontName = QStringLiteral("Times New Roman");
    int FontSize = 20;              // points
    quint32 FontColor = 65535;      // 0x00BBGGRR
    int syPosition = 188;           // transparency of the text layer, 0..255
    int syXPosition = 60;           // left edge, thousandths of the width
    int syYPosition = 60;           // top edge at (1000 - value) thousandths of the height
    QString SYText;
    bool ItemTitle = false;
    // From the font dialog, for the run only (not stored).
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    static WatermarkSettings load(const App::Config &config);
    // Writes what the dialog writes back on close: colour, size, face, transparency, position.
    void save(App::Config &config) const;

    QFont font() const;
    // The colour the text is drawn in: pure white becomes (254,255,255) so
    // that it is not taken for the layer's white background.
    QColor drawColor() const;
    void setFont(const QFont &font);
    void setColor(const QColor &color);
};

// Where the text's top-left corner lands on a picture of that size.
QPoint watermarkOrigin(const QSize &size, const WatermarkSettings &settings);

// Draws the text onto the picture: a white layer with the text (no
// anti-aliasing), white made transparent, the layer at the settings'
// transparency merged in. The text starts at watermarkOrigin(), moved left
// or up as far as needed to lie whole inside the picture. The image becomes
// RGB32.
void drawWatermark(QImage &image, const QString &text, const WatermarkSettings &settings);

} // namespace Pictures
