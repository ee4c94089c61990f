/*
 * Reads an address flag's value. A value that is not itself an http(s) address with a host is read
 * as a UTF-8 file, whose non-blank, trimmed lines must each be such an address; each good line is
 * appended to the caller's text with a newline.
 */
#include "AddressFlag.h"

#include "DownItemOptions.h"

#include <QFile>
#include <QUrl>

namespace Download {

bool isWebAddress(const QString &text)
{
    const QUrl url(text.trimmed());
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QString addAddressFlag(const QString &value, QString *lines)
{
    QString text = value;
    // Lines are appended as they are checked, so on a bad line the ones before it are already in
    // *lines.
    if (!isWebAddress(value)) {
        QFile f(value);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("not an address and no readable file: ") + value;
        text = QString::fromUtf8(f.readAll());
    }
    for (const QString &line : addressLines(text)) {
        if (!isWebAddress(line))
            return QStringLiteral("不是有效的地址：") + line;
        *lines += line + u'\n';
    }
    return {};
}

} // namespace Download
