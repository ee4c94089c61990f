/*
 * Helpers for item download options: finding a kind by its download type, loading the built-in
 * item and list cookies from the [DownItem] config section, and splitting text into address lines.
 */
#include "DownItemOptions.h"

#include "app/Config.h"

namespace Download {

std::optional<DownItemKind> findKind(const QList<DownItemKind> &kinds, int downType)
{
    // The first kind with a matching downType wins; nullopt when none matches.
    for (const DownItemKind &k : kinds)
        if (k.downType == downType)
            return k;
    return std::nullopt;
}

void loadCookieSettings(DownItemOptions &options)
{
    const App::Config config;
    options.BuiltInItemCookie = config.text(QStringLiteral("DownItem"), QStringLiteral("ItemCookie")).trimmed();
    options.BuiltInListCookie = config.text(QStringLiteral("DownItem"), QStringLiteral("ListCookie")).trimmed();
}

QStringList addressLines(const QString &text)
{
    QStringList lines;
    // Splits on '\n' only, then trims each line, which drops a trailing '\r'; blank lines are
    // skipped, e.g. "a\r\n\r\n b" gives ["a", "b"].
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace Download
