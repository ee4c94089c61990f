/*
 * Turns stored text into a target and opens it through a replaceable opener kept in one
 * function-local static; setUrlOpener wraps a void handler as always succeeding, while
 * setCheckedUrlOpener keeps one whose false answer counts as a failure.
 */
#include "app/ui/SafeOpener.h"

#include "app/FixCharSet.h"
#include "app/Prompt.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace App {

namespace {

std::function<bool(const QUrl &)> &opener()
{
    // Empty until a handler is set; while empty, openStoredAddress falls back to
    // QDesktopServices::openUrl.
    static std::function<bool(const QUrl &)> f;
    return f;
}

} // namespace

QUrl safeOpenTarget(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QFileInfo file(t);
    // An existing absolute file gives its folder and a folder gives itself, so a stored path never
    // runs the file; relative paths go on to the address check.
    if (file.isAbsolute() && file.exists())
        return QUrl::fromLocalFile(file.isDir() ? file.absoluteFilePath() : file.absolutePath());
    const QUrl url(t);
    const QString scheme = url.scheme().toLower();
    // Requiring a host as well as http or https refuses text such as "http:foo", which has the
    // scheme but no host.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool openStoredAddress(const QString &text)
{
    const QUrl target = safeOpenTarget(text);
    if (target.isEmpty())
        return false;
    const bool opened = opener() ? opener()(target) : QDesktopServices::openUrl(target);
    if (!opened) {
        showMessage(cannotOpenMessage(target), PromptIcon::Warning);
        return false;
    }
    return true;
}

QString cannotOpenMessage(const QUrl &target)
{
    if (target.isLocalFile())
        return FixCharSet(QStringLiteral("无法打开文件夹：") + QDir::toNativeSeparators(target.toLocalFile())
                          + QStringLiteral("\r\n\r\n本机没有可用的文件管理器，请手工打开这个文件夹。"));
    return FixCharSet(QStringLiteral("无法打开网页：") + target.toString()
                      + QStringLiteral("\r\n\r\n本机没有可用的浏览器，请安装一个浏览器，或把这个地址复制到浏览器里打开。"));
}

void setUrlOpener(std::function<void(const QUrl &)> f)
{
    if (!f) {
        opener() = {};
        return;
    }
    opener() = [f = std::move(f)](const QUrl &u) {
        f(u);
        return true;
    };
}

void setCheckedUrlOpener(std::function<bool(const QUrl &)> f)
{
    opener() = std::move(f);
}

} // namespace App
