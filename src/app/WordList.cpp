/*
 * Reads and writes the Config word lists through wordListPath; writing joins every line with CRLF
 * into a QSaveFile, so the old file stays until commit succeeds.
 */
#include "app/WordList.h"

#include "app/AppPath.h"
#include "app/IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace App {

QString wordListPath(const QString &name)
{
    return findAppFile(QStringLiteral("Config\\") + name);
}

QStringList readWordList(const QString &name)
{
    QFile f(wordListPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = IniFile::decode(f.readAll());
    // CRLF becomes LF before lone CRs are, so "a\r\nb\r\n" splits into a, b and one empty entry,
    // which the check below drops.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool writeWordList(const QString &name, const QStringList &lines)
{
    ensureAppDir(QStringLiteral("Config"));
    QSaveFile f(wordListPath(name));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const QString &l : lines)
        text += l + QLatin1String("\r\n");
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace App
