#include "DownloadPic.h"

#include "DownloadOptions.h"
#include "SafePath.h"
#include "app/AppPath.h"
#include "app/IniFile.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"
#include "web/UrlUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QThread>

namespace Taobao {

PictureDelays &pictureDelays()
{
    static PictureDelays delays;
    return delays;
}

static void pause(int ms)
{
    if (ms > 0)
        QThread::msleep(ms);
}

void writePictureError(const QString &message)
{
    static QMutex lock;
    const QMutexLocker guard(&lock);
    const QString path = App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("ItemPicErrList.ini");
    App::IniFile ini(path);
    ini.setValue(QStringLiteral("ERROR"), QStringLiteral("lastMsg"),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" : ")
                     + message);
    ini.save(path);
}

static bool saveJpeg(const QImage &image, const QString &path)
{
    return !image.isNull() && image.save(path, "JPEG");
}

bool shrinkJpegFile(const QString &path, int maxWidth)
{
    QImage image;
    if (maxWidth <= 0 || !image.load(path, "JPEG"))
        return false;
    const qint64 w = image.width();
    const qint64 h = image.height();
    if (w <= maxWidth)
        return true;
    // The height loses the same share as the width, truncated towards zero.
    const int newHeight = int(h - h * (w - maxWidth) / w);
    return saveJpeg(image.scaled(maxWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), path);
}

bool mirrorJpegFile(const QString &path)
{
    QImage image;
    if (!image.load(path, "JPEG") || image.width() <= 0)
        return false;
    return saveJpeg(image.mirrored(true, false), path);
}

bool reencodeJpegFile(const QString &path)
{
    QImage image;
    if (!image.load(path, "JPEG"))
        return false;
    // A decoder round trip alone can reproduce the same bytes; a fresh comment
    // makes sure the digest changes, which is the point of the option.
    image.setText(QStringLiteral("Description"),
                  QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(quintptr(&image), 16));
    return saveJpeg(image, path);
}

static bool isJpegName(const QString &url)
{
    return Web::UrlFileName(url).endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

bool TDownloadPic::Execute() const
{
    const PictureDelays &d = pictureDelays();
    if (PicUrl.trimmed().isEmpty() || SavePath.trimmed().isEmpty()) {
        pause(d.blankMs);
        return false;
    }
    QString url = PicUrl.trimmed();
    const bool tls = UseSSL && url.contains(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!tls)
        url.replace(QLatin1String("s://"), QLatin1String("://"), Qt::CaseInsensitive);

    // One client per pool worker: a worker fetches one picture at a time, and
    // keeping its connection open spares a handshake per picture.
    thread_local Web::HttpClient http;
    http.clearCookies();
    Web::RequestProfile &p = http.profile();
    p.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64; rv:47.0) Gecko/20100101 Firefox/47.0");
    p.readTimeoutMs = 50000;
    p.acceptEncoding = false;
    p.referer = Referer;
    http.setTlsEnabled(tls);
    http.setAbortFlag(Stop.get());

    const Web::HttpResult r =
        Web::GetWithRetries(http, url, {2, d.retryMs}, pause, [this] { return Stop && Stop->load(); });
    http.setAbortFlag(nullptr);
    if (!r.ok) {
        writePictureError(QStringLiteral("SAVE ERROR: ") + r.errorText);
        return false;
    }

    bool stored = store(SavePath, r.body);
    for (const QString &path : CopyPaths)
        stored = store(path, r.body) && stored;
    return stored;
}

// Writes the fetched bytes to one file and applies the steps asked for.
bool TDownloadPic::store(const QString &path, const QByteArray &bytes) const
{
    const PictureDelays &d = pictureDelays();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        writePictureError(QStringLiteral("SAVE ERROR: ") + file.errorString() + QStringLiteral(" (") + path + u')');
        return false;
    }
    file.close();

    const bool jpeg = isJpegName(PicUrl);
    if (ChangeMD5 && jpeg) {
        pause(d.stepMs);
        if (!reencodeJpegFile(path))
            writePictureError(QStringLiteral("ChangeMD5 failed: ") + path);
    }
    if (AutoChangeImgSize && NewImgWidth > 0) {
        pause(d.stepMs);
        if (!shrinkJpegFile(path, NewImgWidth))
            writePictureError(QStringLiteral("ChangeImgSize failed: ") + path);
    }
    if (ImgHorizontal) {
        pause(d.stepMs);
        if (jpeg && !mirrorJpegFile(path)) {
            pause(d.mirrorRetry1Ms);
            if (!mirrorJpegFile(path)) {
                pause(d.mirrorRetry2Ms);
                if (!mirrorJpegFile(path))
                    writePictureError(QStringLiteral("HorizontalImg failed: ") + path);
            }
        }
    }
    return true;
}

void spawnPicture(const DownloadOptions &options, int kind, const QStringList &paths, int index, const QString &url,
                  const std::function<void(const QString &)> &log, const App::PicturePool::StopFlag &stop)
{
    if (options.DoNotDownPic || paths.isEmpty())
        return;
    if (kind == 2 && (options.DoNotDownSKU || options.DoNotDownSKUPic))
        return;
    PicturePool &pool = PicturePool::instance();
    // Paths come from SafePath; anything else that would land outside the data
    // folder is refused rather than written.
    QStringList inside;
    for (const QString &path : paths) {
        if (options.DataPath.isEmpty() || isInside(options.DataPath, path))
            inside << path;
        else if (log)
            log(QStringLiteral("创建图片线程失败(%1)：").arg(pool.running()) + QStringLiteral("invalid path ") + path);
    }
    if (inside.isEmpty())
        return;
    TDownloadPic pic;
    pic.SavePath = inside.takeFirst();
    pic.CopyPaths = inside;
    pic.PicUrl = url;
    pic.PicIndex = index;
    pic.ChangeMD5 = options.ChangePICMD5;
    pic.AutoChangeImgSize = options.AutoChangeImgSize;
    pic.ImgHorizontal = options.ImgHorizontal;
    pic.NewImgWidth = options.NewImgWidth;
    pic.Stop = stop;
    pool.start(pic, log, stop);
}

} // namespace Taobao
