/*
 * Copies a chosen picture file into a shop's folder under the program's data folder. When the
 * item's first picture already lies in that folder or below it, the copy goes to that picture's
 * folder. The result is the copy's path relative to the program folder, or empty with `error` set
 * when the source is missing or the folder or copy cannot be made.
 */
#include "edit/PictureCopy.h"

#include "app/AppPath.h"
#include "app/SafePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Edit {

QString copyIntoShopFolder(const QString &source, const QString &shopId, const QString &localPic, QString *error)
{
    if (!QFileInfo(source).isFile()) {
        *error = QStringLiteral("图片不存在：") + source;
        return {};
    }
    const QString dataRoot = QDir::cleanPath(App::appFile(QStringLiteral("data")));
    const QString shopFolder = App::safeJoin(dataRoot, {shopId});
    QString folder = shopFolder;
    if (!localPic.trimmed().isEmpty()) {
        const QString current = QDir::cleanPath(App::appFile(localPic));
        const QString currentFolder = QFileInfo(current).path();
        // A first picture outside the shop's folder leaves the copy in the shop's folder itself.
        if (currentFolder == shopFolder || App::isInside(shopFolder, currentFolder))
            folder = currentFolder;
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("无法创建文件夹：") + folder;
        return {};
    }
    const QFileInfo info(source);
    QString target = App::safeJoin(folder, {App::safeFileName(info.fileName())});
    // On a name clash, "_" and a day-to-millisecond stamp go before the suffix, so "a.jpg" becomes
    // "a_<stamp>.jpg".
    if (QFileInfo::exists(target)) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("ddhhmmsszzz"));
        const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        target = App::safeJoin(folder, {App::safeFileName(info.completeBaseName() + u'_' + stamp + suffix)});
    }
    if (!QFile::copy(source, target)) {
        *error = QStringLiteral("无法复制图片到 ") + target;
        return {};
    }
    const QString relative = QDir(App::AppPath()).relativeFilePath(target);
    return QString(relative).replace(u'/', u'\\');
}

} // namespace Edit
