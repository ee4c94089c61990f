#include "app/ui/SafeOpener.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace App {

namespace {

std::function<void(const QUrl &)> &opener()
{
    static std::function<void(const QUrl &)> f;
    return f;
}

} // namespace

QUrl safeOpenTarget(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QFileInfo file(t);
    if (file.isAbsolute() && file.exists())
        return QUrl::fromLocalFile(file.isDir() ? file.absoluteFilePath() : file.absolutePath());
    const QUrl url(t);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool openStoredAddress(const QString &text)
{
    const QUrl target = safeOpenTarget(text);
    if (target.isEmpty())
        return false;
    if (opener())
        opener()(target);
    else
        QDesktopServices::openUrl(target);
    return true;
}

void setUrlOpener(std::function<void(const QUrl &)> f)
{
    opener() = std::move(f);
}

} // namespace App
