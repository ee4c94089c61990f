/*
 * Turns page text into a single file name component and joins such components under a folder.
 * safeFileName() replaces path separators and reserved or control characters, and shortens a long
 * name to a head plus a digest. safeJoin() passes every component through it and then checks that
 * the joined path still lies beneath the folder.
 */
#include "SafePath.h"

#include <QCryptographicHash>
#include <QDir>

namespace App {

QString safeFileName(const QString &pageText, int maxBytes)
{
    QString out;
    out.reserve(pageText.size());
    for (const QChar c : pageText) {
        const ushort u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || c == u'/' || c == u'\\' || c == u':' || c == u'*'
                         || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|'
                         || c.isSurrogate() || u == 0xfeff;
        out.append(bad ? QChar(u'_') : c);
    }
    out = out.trimmed();
    for (int i = 0; i < out.size() && out[i] == u'.'; ++i)
        out[i] = u'_';
    // Trailing dots and spaces vanish on some file systems and would merge names.
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' ')))
        out.chop(1);
    // Example with maxBytes 200: the tail is '~' plus 16 hex digits, 17 bytes, so the head keeps
    // whole characters up to 183 UTF-8 bytes. The digest is taken from the original text, not the
    // cleaned one, so texts that clean to the same long name normally get different tails.
    if (out.toUtf8().size() > maxBytes) {
        const QString tail = u'~'
            + QString::fromLatin1(QCryptographicHash::hash(pageText.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
        const int room = maxBytes - int(tail.size());
        // Surrogates are gone already: every character is one QChar.
        QString head;
        int bytes = 0;
        for (const QChar c : std::as_const(out)) {
            bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
            if (bytes > room)
                break;
            head += c;
        }
        out = head + tail;
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

static QString cleanFolder(const QString &folder)
{
    QString f = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

bool isInside(const QString &folder, const QString &path)
{
    const QString f = cleanFolder(folder);
    const QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The prefix must end in '/', so "/data/shop" does not contain "/data/shop2/x"; the folder
    // itself is not inside itself.
    return p.startsWith(f) && p.size() > f.size();
}

QString safeJoin(const QString &folder, const QStringList &components)
{
    QString path = cleanFolder(folder);
    QStringList parts;
    for (const QString &c : components)
        parts << safeFileName(c);
    path += parts.join(u'/');
    // safeFileName already rules out escapes; the check keeps it that way.
    return isInside(folder, path) ? path : cleanFolder(folder) + QStringLiteral("_");
}

} // namespace App
