#include "pictures/PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

} // namespace Pictures
