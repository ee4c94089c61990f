/*
 * Decodes, checks, transforms and re-saves picture files. Bytes are typed by their first two bytes
 * with pictureType and judged by checkWith, which reads the declared size before decoding and
 * refuses oversize pictures and truncated JPEGs; decodePicture and loadPicture build on it. Every
 * save encodes into memory first and then goes through writeWhole, so a file is replaced only by a
 * fully encoded picture. The single operations each do one decode and one encode, while applySteps
 * runs the watermark or digest change, the mirror and the width limit on one decoded image, writes
 * once and reports each step's error in its own field.
 */
#include "pictures/PictureOps.h"

#include "pictures/PictureFile.h"
#include "pictures/Watermark.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

namespace Pictures {

// Zero or negative waits return at once; this is the default Sleep, and callers can pass another
// one to control the pauses.
void threadSleep(int ms)
{
    if (ms > 0)
        QThread::msleep(ms);
}

QString pictureType(const QByteArray &b)
{
    // Fewer than two bytes cannot be typed; the tests run in a fixed order and the first match
    // wins.
    if (b.size() < 2)
        return {};
    const auto u0 = uchar(b[0]);
    const auto u1 = uchar(b[1]);
    if (b.startsWith("BM"))
        return QStringLiteral(".bmp");
    if (u0 == 0xFF && u1 == 0xD8)
        return QStringLiteral(".jpg");
    if (b.startsWith("GI"))
        return QStringLiteral(".gif");
    if (u0 == 0x0A && u1 == 0x05)
        return QStringLiteral(".pcx");
    if (u0 == 0x89 && u1 == 0x50)
        return QStringLiteral(".png");
    if (b.startsWith("8B"))
        return QStringLiteral(".psd");
    if (u0 == 0x59 && u1 == 0xA6)
        return QStringLiteral(".ras");
    if (u0 == 0x01 && u1 == 0xDA)
        return QStringLiteral(".sgi");
    if (b.startsWith("II"))
        return QStringLiteral(".tiff");
    return {};
}

// The decoder fills a JPEG cut short with grey and calls it a success; a
// whole one has its end marker after its last scan (0xFF inside scan data is
// always stuffed, so the marker cannot appear there by chance).
static bool jpegIsWhole(const QByteArray &bytes)
{
    // Both searches take the last occurrence, so data after the end marker still counts as whole,
    // while a file cut inside its final scan has no end marker after that scan.
    const qsizetype lastScan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    const qsizetype end = bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    return lastScan >= 0 && end > lastScan;
}

static bool checkWith(QImageReader &reader, const QByteArray &bytes, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // size() reads the header, so the limits apply before any pixel memory is allocated.
    const QSize size = reader.size();
    if (!size.isValid())
        return fail(QStringLiteral("无法识别的图片格式"));
    // Example: 10000 x 7000 passes the side test, but at 70 million pixels it fails the pixel
    // test.
    if (size.width() > kMaxSide || size.height() > kMaxSide || qint64(size.width()) * size.height() > kMaxPixels)
        return fail(QStringLiteral("图片尺寸过大: %1x%2").arg(size.width()).arg(size.height()));
    // Only JPEG gets the completeness test; other formats pass on their header alone.
    if (pictureType(bytes) == QLatin1String(".jpg") && !jpegIsWhole(bytes))
        return fail(QStringLiteral("图片数据不完整"));
    return true;
}

bool looksLikePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    // The content, not a file name, chooses the decoder, and canRead decides without decoding
    // pixels.
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

QString notAPictureMessage(const QByteArray &bytes)
{
    return QStringLiteral("下载的内容不是图片（%1 字节）").arg(bytes.size());
}

bool checkPicture(const QByteArray &bytes, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return checkWith(reader, bytes, error);
}

QImage decodePicture(const QByteArray &bytes, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Caps decoding memory in megabytes, a second bound behind the size checks in checkWith.
    reader.setAllocationLimit(kAllocationLimitMB);
    if (!checkWith(reader, bytes, error))
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("图片解码失败: ") + reader.errorString());
    return image;
}

QImage loadPicture(const QString &path, QString *error, QByteArray *bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    const QByteArray data = f.readAll();
    // The raw bytes are handed back so that callers can type them with pictureType, as loadJpeg
    // and applySteps do.
    if (bytes)
        *bytes = data;
    return decodePicture(data, error);
}

QByteArray encodeJpeg(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A null image and a failed save both give empty bytes, which the callers treat as an encoding
    // failure.
    if (image.isNull() || !image.save(&buffer, "JPEG"))
        return {};
    return out;
}

static QByteArray encodeAs(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format))
        return {};
    return out;
}

static bool saveJpeg(const QImage &image, const QString &path, QString *error = nullptr)
{
    const QByteArray bytes = encodeJpeg(image);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("JPEG 编码失败");
        return false;
    }
    return writeWhole(path, bytes, error);
}

static QImage loadJpeg(const QString &path, QString *error = nullptr)
{
    QByteArray bytes;
    QImage image = loadPicture(path, error, &bytes);
    // The file is decoded first and refused afterwards when its bytes are not JPEG, so a readable
    // PNG still fails, with the not-JPG reason.
    if (!image.isNull() && pictureType(bytes) != QLatin1String(".jpg")) {
        if (error)
            *error = QStringLiteral("不是JPG格式");
        return {};
    }
    return image;
}

static void markFresh(QImage &image)
{
    // The text combines the current time in milliseconds with the image object's address, so two
    // re-encodings write different text and the file's digest changes.
    image.setText(QStringLiteral("Description"),
                  QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(quintptr(&image), 16));
}

bool reencodeJpegFile(const QString &path)
{
    QImage image = loadJpeg(path);
    if (image.isNull())
        return false;
    markFresh(image);
    return saveJpeg(image, path);
}

bool mirrorJpegFile(const QString &path)
{
    const QImage image = loadJpeg(path);
    if (image.isNull() || image.width() <= 0)
        return false;
    return saveJpeg(image.mirrored(true, false), path);
}

int limitedHeight(qint64 width, qint64 height, int maxWidth)
{
    // The height loses the same share as the width, cut toward zero: 1000 x 750 at 800 gives 750 -
    // 750*200/1000 = 600; 333 x 100 at 200 gives 100 - 13300/333 = 100 - 39 = 61.
    return int(height - height * (width - maxWidth) / width);
}

bool shrinkJpegFile(const QString &path, int maxWidth)
{
    if (maxWidth <= 0)
        return false;
    const QImage image = loadJpeg(path);
    if (image.isNull())
        return false;
    // A picture that is already narrow enough counts as success and the file is not rewritten.
    if (image.width() <= maxWidth)
        return true;
    return saveJpeg(image.scaled(maxWidth, limitedHeight(image.width(), image.height(), maxWidth),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                    path);
}

OpResult watermarkFile(const QString &path, const QString &text, const WatermarkSettings &settings)
{
    QImage image = loadPicture(path);
    // Any decodable format is accepted here, but the result is always saved as JPEG under the same
    // path.
    if (image.isNull())
        return OpResult::failed(QStringLiteral("打开图片文件失败,可能不是JPG格式。"));
    drawWatermark(image, text, settings);
    QString why;
    if (!saveJpeg(image, path, &why))
        return OpResult::failed(QStringLiteral("加水印异常:") + why);
    return {};
}

OpResult changeMd5(const QString &path, const Sleep &sleep)
{
    QImage image = loadPicture(path);
    if (image.isNull())
        return OpResult::failed(QStringLiteral("改变MD5时载入图片失败。"));
    markFresh(image);
    QString why;
    // One retry after a one-second pause; the further two-second pause runs before the failure is
    // returned.
    if (saveJpeg(image, path, &why))
        return {};
    sleep(1000);
    if (saveJpeg(image, path, &why))
        return {};
    sleep(2000);
    return OpResult::failed(QStringLiteral("改变MD5异常:") + why);
}

OpResult HorizontalImg(const QString &path)
{
    QString why;
    const QImage image = loadJpeg(path, &why);
    if (image.isNull())
        return OpResult::failed(QStringLiteral("加载图片失败：") + why);
    if (image.width() <= 0)
        return {};
    if (!saveJpeg(image.mirrored(true, false), path, &why))
        return OpResult::failed(QStringLiteral("水平反转失败：") + why);
    return {};
}

namespace {
// The smallest size on disk at which a scaled save is accepted.
constexpr qint64 kMinSaved = 3072;

// A scaled picture is trusted only when the file on disk has a plausible
// size: up to 4 tries for JPEG, 5 for PNG; a JPEG that stays too small fails.
OpResult saveScaled(const QString &path, const QByteArray &out, bool jpeg, const Sleep &sleep)
{
    QString why;
    // Each try rewrites the whole file, with 200 ms between tries.
    const int attempts = jpeg ? 4 : 5;
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            sleep(200);
        if (writeWhole(path, out, &why) && QFileInfo(path).size() >= kMinSaved)
            return {};
    }
    // A PNG that stays below the size, or whose writes all fail, still reports success; only a
    // JPEG fails here.
    if (jpeg)
        return OpResult::failed(why.isEmpty() ? QStringLiteral("保存后的图片小于3072字节") : why);
    return {};
}
} // namespace

StepsResult applySteps(const QString &path, const PictureSteps &steps, const Sleep &sleep)
{
    StepsResult result;
    QByteArray bytes;
    QString why;
    // Decoded once up front; every later step works on this image and on the type of these bytes.
    QImage image = loadPicture(path, &why, &bytes);
    const QString type = pictureType(bytes);
    const bool jpeg = type == QLatin1String(".jpg");
    bool changed = false;
    // Watermark and digest change exclude each other: when a watermark is requested together with
    // its settings, the digest step is skipped.
    if (steps.watermark && steps.settings) {
        if (image.isNull()) {
            result.watermarkError = QStringLiteral("打开图片文件失败,可能不是JPG格式。");
        } else {
            drawWatermark(image, steps.text, *steps.settings);
            changed = true;
        }
    } else if (steps.changeMd5) {
        if (image.isNull()) {
            result.md5Error = QStringLiteral("改变MD5时载入图片失败。");
        } else {
            markFresh(image);
            changed = true;
        }
    }
    if (steps.mirror) {
        // Mirroring needs JPEG source bytes, as HorizontalImg does; the message reuses the load
        // reason when decoding failed.
        if (image.isNull() || !jpeg) {
            result.mirrorError = QStringLiteral("加载图片失败：") + (image.isNull() ? why : QStringLiteral("不是JPG格式"));
        } else {
            image = image.mirrored(true, false);
            changed = true;
        }
    }
    // What the earlier steps made is saved as JPEG; a width limit alone keeps
    // the picture's own format.
    const bool outJpeg = changed || jpeg;
    bool scaled = false;
    if (steps.maxWidth > 0) {
        // Types other than JPEG and PNG set limitUnsupported, so callers can tell them apart from
        // a decoding failure.
        if (!jpeg && type != QLatin1String(".png")) {
            result.limit = OpResult::failed(QStringLiteral("不支持的图片格式"));
            result.limitUnsupported = true;
        } else if (image.isNull()) {
            result.limit = OpResult::failed(why);
        } else if (image.width() > steps.maxWidth) {
            image = image.scaled(steps.maxWidth, limitedHeight(image.width(), image.height(), steps.maxWidth),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled = true;
        }
    }
    // When nothing changed the file stays untouched, which also covers the case where every step
    // failed.
    if (!changed && !scaled)
        return result;
    const QByteArray out = encodeAs(image, outJpeg ? "JPEG" : "PNG");
    if (out.isEmpty()) {
        const QString failed = QStringLiteral("图片编码失败");
        // An encoding failure is charged to the width limit when scaling happened, otherwise to
        // the watermark; the digest change and the mirror then report nothing.
        if (scaled)
            result.limit = OpResult::failed(failed);
        else if (!result.watermarkError.isEmpty() || steps.watermark)
            result.watermarkError = QStringLiteral("加水印异常:") + failed;
        return result;
    }
    if (scaled) {
        // With scaling, the write goes through saveScaled's retries and size check, and its
        // outcome lands only in result.limit.
        result.limit = saveScaled(path, out, outJpeg, sleep);
        return result;
    }
    if (!writeWhole(path, out, &why)) {
        // One more try after a pause, as the re-encoding does.
        sleep(1000);
        if (!writeWhole(path, out, &why)) {
            // The write reason goes to the watermark or digest error, and also to the mirror error
            // when a mirror was requested.
            if (steps.watermark)
                result.watermarkError = QStringLiteral("加水印异常:") + why;
            else if (steps.changeMd5)
                result.md5Error = QStringLiteral("改变MD5异常:") + why;
            if (steps.mirror)
                result.mirrorError = QStringLiteral("水平反转失败：") + why;
        }
    }
    return result;
}

OpResult ChangeImgSize(const QString &path, int maxWidth, const Sleep &sleep)
{
    QByteArray bytes;
    QString why;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(2);
    f.close();
    const QString type = pictureType(bytes);
    const bool jpeg = type == QLatin1String(".jpg");
    if (!jpeg && type != QLatin1String(".png"))
        return OpResult::failed(QStringLiteral("不支持的图片格式"));
    const QImage image = loadPicture(path, &why);
    if (image.isNull())
        return OpResult::failed(why);
    // A maxWidth at or above the width leaves the file unchanged and reports success.
    if (maxWidth >= image.width())
        return {};
    const QImage scaled = image.scaled(maxWidth, limitedHeight(image.width(), image.height(), maxWidth),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The picture keeps its own format: JPEG stays JPEG and PNG stays PNG.
    const QByteArray out = encodeAs(scaled, jpeg ? "JPEG" : "PNG");
    if (out.isEmpty())
        return OpResult::failed(QStringLiteral("图片编码失败"));
    return saveScaled(path, out, jpeg, sleep);
}

} // namespace Pictures
