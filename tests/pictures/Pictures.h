#pragma once
// Picture bytes for the picture tests: noisy pictures (so that encoded files
// have a realistic size), a JPEG declaring a huge size and a cut-short JPEG.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace TestPictures {

inline QImage noisy(int w, int h, quint32 seed = 7)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    return image;
}

inline QByteArray encode(const QImage &image, const char *format = "JPEG")
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return out;
}

inline QByteArray jpeg(int w, int h, quint32 seed = 7) { return encode(noisy(w, h, seed)); }

// A small real JPEG whose frame header declares w x h.
inline QByteArray declaringJpeg(int w, int h)
{
    QByteArray bytes = jpeg(16, 16);
    const qsizetype sof = bytes.indexOf(QByteArrayView("\xFF\xC0", 2));
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xFF);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xFF);
    return bytes;
}

inline QByteArray truncatedJpeg() { return jpeg(400, 300).left(6000); }

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace TestPictures
