#pragma once
// The picture operations every picture step shares (the Taobao picture
// download, picture moving, the watermark preview): decoding untrusted bytes
// within limits, re-encoding, mirroring, the width limit and the watermark.
// Each caller keeps its own steps, waits and retries around them; the files
// they write always land whole (PictureFile.h).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

namespace Pictures {

struct WatermarkSettings;

// Pictures come from strangers: a header may declare any size. Anything
// larger than this is refused before a pixel is decoded.
inline constexpr int kMaxSide = 20000;
inline constexpr qint64 kMaxPixels = 60'000'000;
inline constexpr int kAllocationLimitMB = 512;

struct OpResult {
    bool ok = true;
    QString message;   // why not, in the words the log shows
    static OpResult failed(const QString &why) { return {false, why}; }
};

// The extension of a picture's bytes by their first two bytes (".jpg",
// ".png", ".gif", ".bmp", ".pcx", ".psd", ".ras", ".sgi", ".tiff"); empty
// when unknown.
QString pictureType(const QByteArray &bytes);

// Decodes untrusted bytes: a declared size over the limits, a JPEG cut short
// (no end marker after its last scan) or undecodable bytes give a null image
// and the reason.
QImage decodePicture(const QByteArray &bytes, QString *error = nullptr);
// Whether the bytes begin like a picture the program can read: a login page
// or an error text answered with status 200 is no picture. Only the first
// bytes are read.
bool looksLikePicture(const QByteArray &bytes);
// The reason a fetched body is not a picture, in the log's words.
QString notAPictureMessage(const QByteArray &bytes);
// The same checks without decoding (declared size, a JPEG's end): for bytes
// that are stored as they came.
bool checkPicture(const QByteArray &bytes, QString *error = nullptr);
QImage loadPicture(const QString &path, QString *error = nullptr, QByteArray *bytes = nullptr);

// JPEG with the encoder's default quality.
QByteArray encodeJpeg(const QImage &image);

// Single tries, true on success (the Taobao picture download's steps).
// Re-encoding marks the file with a fresh comment so that its digest changes
// even when the encoder would reproduce the same bytes.
bool reencodeJpegFile(const QString &path);
bool mirrorJpegFile(const QString &path);
bool shrinkJpegFile(const QString &path, int maxWidth);

using Sleep = std::function<void(int ms)>;
void threadSleep(int ms);

// The picture-moving operations with their messages and retries.
OpResult watermarkFile(const QString &path, const QString &text, const WatermarkSettings &settings);
OpResult changeMd5(const QString &path, const Sleep &sleep = threadSleep);
OpResult HorizontalImg(const QString &path);
// Limits a JPEG or PNG picture to `maxWidth`, keeping its proportions; other
// types fail. A narrower picture is left as it is.
OpResult ChangeImgSize(const QString &path, int maxWidth, const Sleep &sleep = threadSleep);

// Several of the operations on one file in one decode and one encode, in the
// order picture moving applies them: watermark (or re-encoding), mirror,
// width limit. Each step reports as its operation above would; a step that
// fails leaves the picture as the steps before it made it.
struct PictureSteps {
    bool watermark = false;
    QString text;
    const WatermarkSettings *settings = nullptr;
    bool changeMd5 = false;      // only without a watermark
    bool mirror = false;
    int maxWidth = 0;            // 0: no width limit
};
struct StepsResult {
    QString watermarkError;      // "加水印异常:..." / "打开图片文件失败,可能不是JPG格式。"
    QString md5Error;
    QString mirrorError;
    OpResult limit;              // as ChangeImgSize reports
    bool limitUnsupported = false;   // the width limit does not handle this type
};
StepsResult applySteps(const QString &path, const PictureSteps &steps, const Sleep &sleep = threadSleep);

// The height a picture of w x h gets at `maxWidth` (cut toward zero).
int limitedHeight(qint64 width, qint64 height, int maxWidth);

} // namespace Pictures
