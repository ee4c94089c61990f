/*
 * Names, encodes and writes the exported text files, and pulls the ISBN out of a properties
 * string.
 */
#include "window/TextExports.h"

#include "web/Encoding.h"

#include <QSaveFile>

namespace Window {

QString textExportFileName(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QLatin1String(".txt");
}

QByteArray ansiLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        // Each line goes through Web::ToAnsi separately, so CR LF is added as plain bytes after
        // the encoded text.
        out += Web::ToAnsi(line);
        out += "\r\n";
    }
    return out;
}

bool writeAnsiLines(const QString &path, const QStringList &lines, QString *error)
{
    QSaveFile file(path);
    // The checks short-circuit, so nothing is written if opening fails. An uncommitted QSaveFile
    // is discarded, which leaves any existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(ansiLines(lines)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString isbnOf(const QString &propertiesStr)
{
    static const QString key = QStringLiteral("ISBN编号=");
    // Only the first "ISBN编号=" counts. Example: "ISBN编号=978;x" gives "978", and a string with no
    // ";" after the key gives the rest of the string.
    const qsizetype start = propertiesStr.indexOf(key);
    if (start < 0)
        return {};
    const qsizetype from = start + key.size();
    const qsizetype end = propertiesStr.indexOf(u';', from);
    return end < 0 ? propertiesStr.mid(from) : propertiesStr.mid(from, end - from);
}

} // namespace Window
