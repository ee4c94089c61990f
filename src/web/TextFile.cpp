/*
 * Reads and writes whole files as UTF-8 through QFile; the writer creates the folder first.
 */
#include "web/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Web {

QString ReadTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool WriteTextFile(const QString &path, const QString &text)
{
    // The result of mkpath is not checked; a folder that cannot be made shows up as the open
    // failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

} // namespace Web
