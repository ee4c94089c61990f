// One picture of picture moving: kept, rewritten, fetched through the fetch
// chain, checked, finished under a temporary name, or uploaded into the
// picture space.
#include "pictures/move/MovePicThr.h"

#include "app/SafePath.h"
#include "pictures/DescPictures.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureOps.h"
#include "pictures/move/FetchAhead.h"
#include "pictures/move/MoveAddress.h"
#include "pictures/move/PictureHosts.h"
#include "web/PageFetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Pictures {

namespace {

const QString kAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36");

} // namespace

TMovePicThr::Moved TMovePicThr::movePicture(Kind kind, int k, const QString &address)
{
    const bool local = kind == Kind::Description ? address.contains(QLatin1String("FILE:///"), Qt::CaseInsensitive)
                                                  : isLocalPicturePath(address);
    if (local) {
        if (m_options.MoveType != 1)
            return {Result::Success, address, {}};
        const QString path = kind == Kind::Description ? localPathOfLink(address) : QDir::fromNativeSeparators(address);
        // A description names any file it likes: only the program's own
        // picture folders are ever sent out.
        bool allowed = false;
        for (const QString &root : std::as_const(m_uploadRoots))
            allowed = allowed || App::isInside(root, path);
        if (!allowed)
            return {Result::OtherFailed, {}, QStringLiteral("拒绝上传数据目录以外的文件: ") + address};
        return upload(path);
    }
    if (m_options.MoveType == 2)
        return {Result::Success, Hosts::rewriteToCurrentCdn(address), {}};
    if (kind == Kind::Mobile && address.contains(QLatin1String("spaceball.gif"), Qt::CaseInsensitive)) {
        log(QStringLiteral("图片不存在,无需下载:") + QStringLiteral(" ..(") + address + u')');
        return {Result::NotFound, {}, QStringLiteral("spaceball.gif")};
    }
    Moved m = download(kind, k, address);
    if (m.result != Result::Success)
        return m;
    if (m_options.MoveType == 1) {
        sleep(m_delays.beforeUploadMs);
        return upload(m.newAddress);
    }
    m.newAddress = kind == Kind::Description ? fileLink(m.newAddress) : QDir::toNativeSeparators(m.newAddress);
    return m;
}

// One client for the tries of a picture; the tries, the pauses and Stop are
// the chain's.
Web::HttpResult TMovePicThr::fetch(const QString &fetchAddress, const QString &referer) const
{
    Web::HttpClient http;
    Web::RequestProfile &p = http.profile();
    p.userAgent = kAgent;
    p.readTimeoutMs = 50000;
    p.acceptEncoding = false;
    p.referer = referer;
    p.picture = true;
    return Web::FetchPicture(http, fetchAddress, m_rules, stopFlag().get());
}

// Fetches the picture into the item folder and applies the options; the new
// address is the local path.
TMovePicThr::Moved TMovePicThr::download(Kind kind, int k, const QString &source)
{
    QString address;
    const QString fetchAddress = fetchAddressOf(source, &address);
    if (fetchAddress != address)
        log(fetchAddress);
    QString name = address.section(u'/', -1);
    if (name.contains(u'?') || name.isEmpty())
        name = timeStampName() + QStringLiteral(".jpg");
    name.replace(u'%', u'_');

    if (isStopped())
        return {Result::DownloadFailed, {}, QStringLiteral("stopped")};
    Web::HttpResult r = m_ahead ? m_ahead->take(fetchAddress) : fetch(fetchAddress, m_referer);
    const QString shownPath = QDir::toNativeSeparators(CpicPath + QString::number(k) + u'_' + name);
    if (!r.ok) {
        if (r.status == 404) {
            log(QStringLiteral("图片不存在,无需下载:") + shownPath + QStringLiteral(" ..(") + source + u')');
            return {Result::NotFound, {}, r.errorText};
        }
        log(QStringLiteral("下载图片失败:") + shownPath + QStringLiteral(" ..(") + source + u')');
        return {Result::DownloadFailed, {}, r.errorText};
    }
    QByteArray bytes = std::exchange(r.body, {});
    // What came must be a whole picture within the decoding limits: a login
    // page, a cut-off JPEG or a picture bomb is a failed download, as in the
    // item download, and never lands as a picture file.
    QString why;
    if (!looksLikePicture(bytes))
        why = notAPictureMessage(bytes);
    else
        checkPicture(bytes, &why);
    QString type = pictureType(bytes);
    if (why.isEmpty() && type == QLatin1String(".png")) {
        const QImage image = decodePicture(bytes, &why);
        if (!image.isNull()) {
            bytes = encodeJpeg(image);
            type = pictureType(bytes);
        }
    }
    if (!why.isEmpty()) {
        log(QStringLiteral("下载图片失败:") + shownPath + QStringLiteral(" ..(") + source + u')');
        return {Result::DownloadFailed, {}, why};
    }
    if (!type.isEmpty()) {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString ext = dot >= 0 ? name.mid(dot).toLower() : QString();
        if (ext != type) {
            if (dot >= 0)
                name[dot] = u'_';
            name += type;
        }
    }
    // The name actually written is the one tested: a file an earlier run
    // linked is never overwritten.
    QString path = App::safeJoin(CpicPath, {QString::number(k) + u'_' + name});
    for (int extra = 0; QFileInfo::exists(path); ++extra)
        path = App::safeJoin(CpicPath, {QString::number(k) + u'_' + timeStampName() + (extra ? QString::number(extra) : QString())
                                           + (type.isEmpty() ? QStringLiteral(".jpg") : type)});
    return finish(kind, path, bytes);
}

// Stores the bytes under a temporary name, applies the picture options to
// it, and renames it to `path` once whole.
TMovePicThr::Moved TMovePicThr::finish(Kind kind, const QString &path, const QByteArray &bytes)
{
    const auto tmp = tempBeside(path);
    bool written = tmp->open() && tmp->write(bytes) == bytes.size() && tmp->flush();
    tmp->close();
    if (!written || tmp->error() != QFileDevice::NoError) {
        log(QStringLiteral("保存失败:") + QDir::toNativeSeparators(path));
        return {Result::SaveFailed, {}, tmp->errorString()};
    }
    const QString work = tmp->fileName();
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    Moved m{Result::Success, path, {}};
    const bool jpg = path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    PictureSteps steps;
    steps.watermark = jpg && m_options.AddSY;
    steps.text = m_options.watermark.ItemTitle ? m_title : m_options.watermark.SYText;
    steps.settings = &m_options.watermark;
    steps.changeMd5 = jpg && !m_options.AddSY && m_options.ChangePICMD5;
    steps.mirror = m_options.ImgHorizontal;
    const bool limit = kind == Kind::Description ? m_options.AutoChangeImgSize && m_options.NewImgWidth > 0
                                                 : m_options.AutoChangeWirelessImgSize && m_options.NewWirelessImgWidth > 0;
    if (limit)
        steps.maxWidth = kind == Kind::Description ? m_options.NewImgWidth : m_options.NewWirelessImgWidth;
    // One decode and one encode for every step asked for.
    if (steps.watermark || steps.changeMd5 || steps.mirror || steps.maxWidth > 0) {
        const StepsResult r = applySteps(work, steps, [this](int ms) { sleep(ms); });
        if (!r.watermarkError.isEmpty())
            log(QStringLiteral("加水印异常：") + r.watermarkError);
        if (!r.md5Error.isEmpty())
            log(r.md5Error);
        if (!r.mirrorError.isEmpty())
            log(r.mirrorError);
        // A picture the width limit cannot handle (a GIF) is kept as it is:
        // dropping it from the description would lose a good picture.
        if (r.limitUnsupported)
            log(QStringLiteral("图片尺寸未修改: ") + r.limit.message + QStringLiteral(" (") + QDir::toNativeSeparators(path) + u')');
        else if (!r.limit.ok)
            return {Result::OtherFailed, {}, r.limit.message};
    }
    QString why;
    if (!renameOver(work, path, &why)) {
        log(QStringLiteral("保存失败:") + QDir::toNativeSeparators(path));
        return {Result::SaveFailed, {}, why};
    }
    tmp->setAutoRemove(false);
    return m;
}

TMovePicThr::Moved TMovePicThr::upload(const QString &localPath)
{
    QFile f(localPath);
    if (!f.open(QIODevice::ReadOnly))
        return {Result::SaveFailed, {}, f.errorString()};
    const QByteArray data = f.readAll();
    m_http->profile().acceptEncoding = false;
    const Web::HttpResult r = m_http->postMultipart(
        Hosts::uploadAddress(),
        {{QStringLiteral("pic_file"), data, QFileInfo(localPath).fileName(), QStringLiteral("image/jpeg")},
         {QStringLiteral("cat_id"), "0", {}, {}},
         {QStringLiteral("upload_m"), "normal", {}, {}},
         {QStringLiteral("d"), "1", {}, {}}});
    if (!r.ok)
        return {Result::SaveFailed, {}, r.errorText};
    sleep(m_delays.beforeListMs);
    const Web::HttpResult list = m_http->get(Hosts::listAddress());
    QString address = textBetweenNoCase(QString::fromUtf8(list.body), QStringLiteral("\"fullUrl\":\""), QStringLiteral("\""));
    if (address.isEmpty()) {
        const Web::HttpResult legacy = m_http->get(Hosts::legacyListAddress());
        const QString thumb = textBetweenNoCase(QString::fromUtf8(legacy.body),
                                      QStringLiteral("<a class=\"thumb\" cmd=\" detail \" >"), QStringLiteral("</a>"));
        address = textBetweenNoCase(thumb, QStringLiteral("<img src=\""), QStringLiteral("\"")).remove(QStringLiteral("_160x160.jpg"));
    }
    if (address.isEmpty())
        return {Result::OtherFailed, {}, QStringLiteral("图片空间没有返回图片地址")};
    ClastURL = address;
    return {Result::Success, address, {}};
}

} // namespace Pictures
