/*
 * Keeps the list of folders whose local pictures may be read and checks paths against it; the
 * saved folders live in the program's config as one '|'-joined value. Every comparison goes
 * through realFolder, so links are resolved and a folder matches as a prefix ending in a slash.
 */
#include "pictures/LocalPictures.h"

#include "app/AppPath.h"
#include "app/Config.h"

#include <QDir>
#include <QFileInfo>

namespace Pictures {

namespace {

const QString kSection = QStringLiteral("MovePic");
const QString kKey = QStringLiteral("LocalFolders");
const QChar kSeparator = u'|';

// The folder with links resolved and a trailing slash; empty when missing.
QString realFolder(const QString &folder)
{
    // canonicalFilePath is empty for a missing path, so a root that no longer exists matches
    // nothing.
    const QString real = QFileInfo(QDir::fromNativeSeparators(folder)).canonicalFilePath();
    return real.isEmpty() ? QString() : real + u'/';
}

bool inside(const QString &real, const QStringList &roots)
{
    for (const QString &root : roots) {
        const QString r = realFolder(root);
        // The trailing slash stops root "/data" from matching "/data2/x", and the size test
        // rejects the root itself.
        if (!r.isEmpty() && real.startsWith(r) && real.size() > r.size())
            return true;
    }
    return false;
}

} // namespace

QStringList localPictureRoots()
{
    // The data folder always comes first, ahead of the saved ones, and is never written to the
    // config.
    QStringList roots{App::appFile(QStringLiteral("data/"))};
    const QString kept = App::Config().text(kSection, kKey);
    for (const QString &folder : kept.split(kSeparator, Qt::SkipEmptyParts))
        roots << folder;
    return roots;
}

void rememberPictureFolder(const QString &folder)
{
    const QString real = realFolder(folder);
    const QStringList roots = localPictureRoots();
    // A folder holding the separator would split into two entries on the next read, so it is not
    // stored.
    if (real.isEmpty() || real.contains(kSeparator) || inside(real, roots))
        return;
    // Compared resolved, so the same folder reached through a link is not stored twice.
    for (const QString &root : roots)
        if (realFolder(root) == real)
            return;
    App::Config config;
    QStringList kept = config.text(kSection, kKey).split(kSeparator, Qt::SkipEmptyParts);
    kept << real;
    config.setText(kSection, kKey, kept.join(kSeparator));
    config.save();
}

bool isLocalPictureAllowed(const QString &path, const QStringList &roots)
{
    const QFileInfo fi(QDir::fromNativeSeparators(path));
    const QString real = fi.canonicalFilePath();
    return !real.isEmpty() && QFileInfo(real).isFile() && inside(real, roots);
}

} // namespace Pictures
