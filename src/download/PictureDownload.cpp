#include "PictureDownload.h"

#include "app/AppPath.h"
#include "app/IniFile.h"
#include "pictures/PictureFile.h"
#include "web/HostGate.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"
#include "web/UrlUtils.h"

#include <QDateTime>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>

namespace Download {

PictureDelays &pictureDelays()
{
    static PictureDelays delays;
    return delays;
}

Web::FetchRules &pictureRules()
{
    static Web::FetchRules rules = Web::FetchRules::picture();
    return rules;
}

// The pauses of a picture end at its job's Stop, as the gate's waits do.
static void pause(int ms, const App::PicturePool::StopFlag &stop)
{
    if (ms > 0)
        Web::HostGate::pause(ms, stop.get());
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

void writeFailedPicture(const QString &path, const QString &url, const QString &reason)
{
    static QMutex lock;
    const QMutexLocker guard(&lock);
    const QString log = App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("ItemPicErrList.ini");
    App::IniFile ini(log);
    ini.setValue(QStringLiteral("PICTURES"), QDir::toNativeSeparators(path),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" : ")
                     + url + QStringLiteral(" : ") + reason);
    ini.save(log);
}

namespace {

// Temporary pictures this process is writing now: a sweep leaves them alone.
QMutex g_inFlightLock;
QSet<QString> g_inFlight;

struct InFlight {
    QString path;
    explicit InFlight(const QString &p) : path(p)
    {
        const QMutexLocker guard(&g_inFlightLock);
        g_inFlight.insert(path);
    }
    ~InFlight()
    {
        const QMutexLocker guard(&g_inFlightLock);
        g_inFlight.remove(path);
    }
};

} // namespace

static bool isJpegName(const QString &url)
{
    return Web::UrlFileName(url).endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

bool TDownloadPic::Execute() const
{
    const PictureDelays &d = pictureDelays();
    if (PicUrl.trimmed().isEmpty() || SavePath.trimmed().isEmpty()) {
        pause(d.blankMs, Stop);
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
    p.picture = true;
    p.referer = Referer;
    http.setTlsEnabled(tls);

    const Web::HttpResult r = Web::FetchPicture(http, url, pictureRules(), Stop.get());
    const QString failure = !r.ok                    ? r.errorText
                            : !Pictures::looksLikePicture(r.body) ? Pictures::notAPictureMessage(r.body)
                                                    : QString();
    if (!failure.isEmpty()) {
        writePictureError(QStringLiteral("SAVE ERROR: ") + failure);
        for (const QString &path : QStringList{SavePath} + CopyPaths) {
            writeFailedPicture(path, PicUrl, failure);
            if (Landed)
                Landed(path, false);
        }
        return false;
    }

    bool stored = true;
    for (const QString &path : QStringList{SavePath} + CopyPaths) {
        const bool ok = store(path, r.body);
        stored = ok && stored;
        if (Landed)
            Landed(path, ok);
    }
    return stored;
}

// A new file with nothing to do on it, the common case: the bytes go to an
// unnamed file in the folder, which takes the final name only once whole. One
// change to the folder instead of three (temporary name, rename away, rename
// in), and nothing left behind by a killed run. false with `why` empty: not
// possible here (no unnamed files on this file system, the name is taken),
// the caller goes the way of the temporary name.
static bool writeNewWhole(const QString &path, const QByteArray &bytes, QString *why)
{
#ifdef O_TMPFILE
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Qt writes and closes it (a bare close() could bind to another library's).
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *why = file.errorString();
        return false;
    }
    // A picture is readable by all, whatever the umask, as before.
    ::fchmod(fd, 0644);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray target = QFile::encodeName(path);
    const bool linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
    file.close();
    if (linked && file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        QFile::remove(path);
        return false;
    }
    return linked;
#else
    Q_UNUSED(path);
    Q_UNUSED(bytes);
    Q_UNUSED(why);
    return false;
#endif
}

// Writes the fetched bytes to one file and applies the steps asked for, all on
// the temporary file; the final name appears only when it is finished.
bool TDownloadPic::store(const QString &path, const QByteArray &bytes) const
{
    const PictureDelays &d = pictureDelays();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool jpeg = isJpegName(PicUrl);
    if (!(ChangeMD5 && jpeg) && !(AutoChangeImgSize && NewImgWidth > 0) && !ImgHorizontal) {
        QString why;
        if (writeNewWhole(path, bytes, &why))
            return true;
        if (!why.isEmpty()) {
            writePictureError(QStringLiteral("SAVE ERROR: ") + why + QStringLiteral(" (") + path + u')');
            writeFailedPicture(path, PicUrl, why);
            return false;
        }
    }
    const auto tmp = Pictures::tempBeside(path);
    const bool opened = tmp->open();
    const InFlight busy(tmp->fileName());
    bool written = opened && tmp->write(bytes) == bytes.size() && tmp->flush();
    const QString why = tmp->errorString();
    tmp->close();
    written = written && tmp->error() == QFileDevice::NoError;
    if (!written) {
        writePictureError(QStringLiteral("SAVE ERROR: ") + why + QStringLiteral(" (") + path + u')');
        writeFailedPicture(path, PicUrl, why);
        return false;
    }
    const QString work = tmp->fileName();
    // A temporary file is private to its owner; a picture is not.
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);

    if (ChangeMD5 && jpeg) {
        pause(d.stepMs, Stop);
        if (!reencodeJpegFile(work))
            writePictureError(QStringLiteral("ChangeMD5 failed: ") + path);
    }
    if (AutoChangeImgSize && NewImgWidth > 0) {
        pause(d.stepMs, Stop);
        if (!shrinkJpegFile(work, NewImgWidth))
            writePictureError(QStringLiteral("ChangeImgSize failed: ") + path);
    }
    if (ImgHorizontal) {
        pause(d.stepMs, Stop);
        if (jpeg && !mirrorJpegFile(work)) {
            pause(d.mirrorRetry1Ms, Stop);
            if (!mirrorJpegFile(work)) {
                pause(d.mirrorRetry2Ms, Stop);
                if (!mirrorJpegFile(work))
                    writePictureError(QStringLiteral("HorizontalImg failed: ") + path);
            }
        }
    }
    QString reason;
    if (!Pictures::renameOver(work, path, &reason)) {
        writePictureError(QStringLiteral("SAVE ERROR: ") + reason + QStringLiteral(" (") + path + u')');
        writeFailedPicture(path, PicUrl, reason);
        return false;
    }
    tmp->setAutoRemove(false);
    return true;
}

int sweepLeftoverPictures(const QString &shopFolder)
{
    // ".<name>.XXXXXX" as tempBeside makes them, in a shop folder or an item's.
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    if (shopFolder.isEmpty())
        return 0;
    int removed = 0;
    QDirIterator it(shopFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileName().startsWith(u'.') || !temporary.match(it.fileName()).hasMatch())
            continue;
        {
            const QMutexLocker guard(&g_inFlightLock);
            if (g_inFlight.contains(path))
                continue;
        }
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

} // namespace Download
