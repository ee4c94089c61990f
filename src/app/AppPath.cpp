/*
 * Keeps the program folder in one mutex-guarded global string, always absolute and ending in "/",
 * filled from the executable's folder on first use unless setAppPath ran before. appFile joins
 * relative names to it after turning backslashes into "/", and findAppFile first tries that exact
 * path, then walks the folders entry by entry matching letter case loosely. hasSwitchFile and
 * ensureAppDir build on these two.
 */
#include "app/AppPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace App {

namespace {
QMutex g_mutex;
QString g_appPath;
}

void setAppPath(const QString &dir)
{
    // Relative folders resolve against the current directory, so "data" becomes "<cwd>/data/"
    // after the separator is added.
    QString p = QDir(dir).absolutePath();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    QMutexLocker lock(&g_mutex);
    g_appPath = p;
}

QString AppPath()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_appPath.isEmpty())
            return g_appPath;
    }
    // Called with the mutex released: setAppPath takes the same non-recursive mutex itself. Two
    // threads racing here both store the same folder.
    setAppPath(QCoreApplication::applicationDirPath());
    QMutexLocker lock(&g_mutex);
    return g_appPath;
}

QString nativeSeparators(const QString &path)
{
    // Most paths have none: no copy for them.
    if (!path.contains(QLatin1Char('\\')))
        return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString appFile(const QString &relative)
{
    QString rel = nativeSeparators(relative);
    if (QDir::isAbsolutePath(rel))
        return rel;
    // Leading separators are dropped so the name joins under the program folder rather than
    // doubling the "/" that AppPath already ends with.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return AppPath() + rel;
}

QString findAppFile(const QString &relative)
{
    const QString exact = appFile(relative);
    if (QFileInfo::exists(exact))
        return exact;
    // Walk the path one part at a time, matching each without regard to case.
    const QStringList parts = nativeSeparators(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur = AppPath();
    for (const QString &part : parts) {
        // Hidden entries are listed too; the first entry equal to the part without regard to case
        // wins.
        const QStringList entries = QDir(cur).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QString found;
        for (const QString &e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        }
        // Any part with no match gives up the walk and falls back to the exact, possibly missing,
        // path.
        if (found.isEmpty())
            return exact;
        cur += found + QLatin1Char('/');
    }
    // Drops the "/" added after the last part, so "Data\\LOGIN.txt" found as "data/login.txt" ends
    // without a separator.
    cur.chop(1);
    return cur;
}

bool hasSwitchFile(const QString &name)
{
    return QFileInfo::exists(findAppFile(name));
}

QString ensureAppDir(const QString &relative)
{
    QString dir = appFile(relative);
    // The result of mkpath is not checked; the path is returned either way.
    QDir().mkpath(dir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace App
