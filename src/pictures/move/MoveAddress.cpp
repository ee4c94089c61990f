/*
 * Builds the address a picture is fetched from, a time-based file name, and a case-insensitive
 * substring search. fetchAddressOf() strips "_.webp" and downgrades HTTPS to HTTP. Only characters
 * beyond the Basic Multilingual Plane are then percent-escaped through Web::Utf8PercentEncode, and
 * hasSurrogates() lets the common case skip the rebuild.
 */
#include "pictures/move/MoveAddress.h"

#include "web/Encoding.h"

#include <QDateTime>
#include <QStringView>

namespace Pictures {

namespace {

bool hasSurrogates(const QString &s)
{
    for (const QChar c : s)
        if (c.isSurrogate())
            return true;
    return false;
}

// Only characters outside the Basic Multilingual Plane are escaped; Chinese
// ones stay as they are.
QString escapeAstral(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Only a proper high-low pair is escaped, as one code point. A lone surrogate is copied
        // through unchanged.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += Web::Utf8PercentEncode(QStringView(s).mid(i, 2));
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

QString fetchAddressOf(const QString &source, QString *plain)
{
    QString address = source;
    // Every occurrence is removed, not just one at the end.
    address.remove(QStringLiteral("_.webp"));
    // Replaced case-insensitively and wherever it occurs, not only at the start.
    address.replace(QLatin1String("https://"), QLatin1String("http://"), Qt::CaseInsensitive);
    if (plain)
        *plain = address;
    return hasSurrogates(address) ? escapeAstral(address) : address;
}

QString timeStampName()
{
    // Millisecond precision, 17 digits with no separators.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

QString textBetweenNoCase(const QString &text, const QString &start, const QString &end)
{
    const qsizetype a = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (a < 0)
        return {};
    const qsizetype from = a + start.size();
    const qsizetype b = text.indexOf(end, from, Qt::CaseInsensitive);
    // The search for `end` starts after `start`. With "<A>x</a>", start "<a>" and end "</A>", the
    // result is "x".
    return b < 0 ? QString() : text.mid(from, b - from);
}

} // namespace Pictures
