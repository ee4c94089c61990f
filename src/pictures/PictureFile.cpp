#include "pictures/PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pictures {

std::unique_ptr<QTemporaryFile> tempBeside(const QString &path)
{
    const QFileInfo fi(path);
    auto tmp = std::make_unique<QTemporaryFile>(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()
                                                + QStringLiteral(".XXXXXX"));
    tmp->setAutoRemove(true);
    return tmp;
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
    // rename(2) replaces the target in one step; QFile::rename refuses an existing one.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto tmp = tempBeside(path);
    bool written = tmp->open() && tmp->write(bytes) == bytes.size() && tmp->flush();
    const QString why = tmp->errorString();
    tmp->close();
    if (!written || tmp->error() != QFileDevice::NoError) {
        if (error)
            *error = why;
        return false;
    }
    // A temporary file is private to its owner; a picture is not.
    QFile::setPermissions(tmp->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!renameOver(tmp->fileName(), path, error))
        return false;
    tmp->setAutoRemove(false);
    return true;
}

namespace {

QString reasonOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘或目录是只读的");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("路径中有同名的文件");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    default:
        return QStringLiteral("不能创建文件(错误 %1)").arg(error);
    }
}

} // namespace

QString folderWriteProblem(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // Every missing folder on the way, one at a time, so that the first one
    // that cannot be made names the reason.
    QStringList missing;
    for (QFileInfo fi(path); !fi.exists() && !fi.isSymLink() && fi.absoluteFilePath() != fi.absolutePath();
         fi = QFileInfo(fi.absolutePath()))
        missing.prepend(fi.absoluteFilePath());
    for (const QString &dir : std::as_const(missing))
        if (::mkdir(QFile::encodeName(dir).constData(), 0777) != 0 && errno != EEXIST)
            return reasonOf(errno);
    if (!QFileInfo(path).isDir())
        return reasonOf(ENOTDIR);
    const QByteArray probe = QFile::encodeName(path + QStringLiteral("/.karvelo-write-test.XXXXXX"));
    QByteArray name = probe;
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return reasonOf(errno);
    // A byte written and flushed: a full disk refuses it even where it still
    // lets a name be made.
    const bool written = ::write(fd, "k", 1) == 1 && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    ::unlink(name.constData());
    return written ? QString() : reasonOf(writeError);
}

} // namespace Pictures
