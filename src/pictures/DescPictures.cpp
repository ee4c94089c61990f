#include "pictures/DescPictures.h"

#include <QDir>
#include <QRegularExpression>

namespace Pictures {

namespace {

// Upper-case scheme prefix shared by the searches and the link builders; every search for it
// ignores case, and fileLink writes it exactly as spelled here.
const QString kFile = QStringLiteral("FILE:///");

// Text between the first case-insensitive `marker` and the next `end` after it: up to the end of
// the text when `end` is missing, empty when `marker` is. Example: after("a src=x>", "src=", ">")
// finds the marker at 2, starts at 6, stops at 7 and gives "x".
QString after(const QString &text, const QString &marker, const QString &end)
{
    const qsizetype from = text.indexOf(marker, 0, Qt::CaseInsensitive);
    if (from < 0)
        return {};
    const qsizetype start = from + marker.size();
    const qsizetype stop = text.indexOf(end, start, Qt::CaseInsensitive);
    return stop < 0 ? text.mid(start) : text.mid(start, stop - start);
}

// The address inside a raw reference: from its scheme to the first quote,
// else apostrophe, else blank.
QString cutAddress(const QString &raw)
{
    // The schemes are tried in a fixed order, so the first kind found wins even when another
    // scheme appears earlier in the text.
    qsizetype start = raw.indexOf(QLatin1String("http://"), 0, Qt::CaseInsensitive);
    if (start < 0)
        start = raw.indexOf(QLatin1String("https://"), 0, Qt::CaseInsensitive);
    if (start < 0)
        start = raw.indexOf(kFile, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    QString address = raw.mid(start);
    // Terminators are tried in the order quote, apostrophe, blank; the first of them that occurs
    // at all cuts the address.
    for (const QChar end : {QChar(u'"'), QChar(u'\''), QChar(u' ')}) {
        const qsizetype at = address.indexOf(end);
        if (at >= 0) {
            address.truncate(at);
            break;
        }
    }
    return address;
}

} // namespace

QStringList descriptionPictures(const QString &description)
{
    // Lazy matches end each reference at its nearest '>' or ')', and dot-matches-all lets one
    // reference span lines; the pattern is static, so it is compiled once.
    static const QRegularExpression pattern(
        QStringLiteral("(<img .*?>)|(background=.*?>)|(image\\:url\\(.*?\\))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    auto it = pattern.globalMatch(description);
    while (it.hasNext()) {
        const QString match = it.next().captured(0);
        QString raw;
        // The marker decides the form: background= first, then anything without image:url( is an
        // img tag read from src=, else the url form read up to its closing parenthesis.
        if (match.contains(QLatin1String("background="), Qt::CaseInsensitive))
            raw = after(match, QStringLiteral("background="), QStringLiteral(">"));
        else if (!match.contains(QLatin1String("image:url("), Qt::CaseInsensitive))
            raw = after(match, QStringLiteral("src="), QStringLiteral(">"));
        else
            raw = after(match, QStringLiteral("image:url("), QStringLiteral(")"));
        // A quick filter before cutting: relative references and other schemes yield no address.
        if (!raw.contains(QLatin1String("http"), Qt::CaseInsensitive) && !raw.contains(kFile, Qt::CaseInsensitive))
            continue;
        QString address = cutAddress(raw);
        address.remove(u'"');
        address.remove(u'\'');
        address = address.trimmed();
        if (address.isEmpty() || address.compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0
            || address.compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0
            || address.compare(kFile, Qt::CaseInsensitive) == 0)
            continue;
        out << address;
    }
    return out;
}

QString replacePicture(const QString &description, const QString &address, const QString &newAddress)
{
    // An empty address would match at every position, so the text comes back unchanged.
    if (address.isEmpty())
        return description;
    QString text = description;
    // With the quoted form present, a longer address that only starts with this one, e.g.
    // "x/a.jpg.webp" for "x/a.jpg", stays untouched; the plain fallback below replaces every
    // occurrence, longer ones included.
    const QString quoted = address + u'"';
    if (text.contains(quoted, Qt::CaseInsensitive))
        return text.replace(quoted, newAddress + u'"', Qt::CaseInsensitive);
    return text.replace(address, newAddress, Qt::CaseInsensitive);
}

MobilePictures mobilePictures(const QString &mobileDescription)
{
    // Non-greedy, so each match ends at the first closing tag after its opening.
    static const QRegularExpression picture(QStringLiteral("<img.*?</img>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression openTag(QStringLiteral("<img[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    MobilePictures out;
    out.text = mobileDescription;
    // Attributes are dropped first, so every match below starts with exactly "<img>" and the '>'
    // found next is that tag's own.
    out.text.replace(openTag, QStringLiteral("<img>"));
    auto it = picture.globalMatch(out.text);
    while (it.hasNext()) {
        const QString match = it.next().captured(0);
        const qsizetype open = match.indexOf(u'>');
        const qsizetype close = match.indexOf(u'<', open + 1);
        const QString address = match.mid(open + 1, close - open - 1).trimmed();
        if (address.contains(QLatin1String("http"), Qt::CaseInsensitive) || isLocalPicturePath(address))
            out.addresses << address;
    }
    return out;
}

QString removeMobilePicture(const QString &mobileDescription, const QString &address)
{
    QString text = mobileDescription;
    // A case-sensitive plain-text match of the reduced form, so only text produced by
    // mobilePictures matches.
    return text.remove(QStringLiteral("<img>") + address + QStringLiteral("</img>"));
}

QString fileLink(const QString &localPath)
{
    QString path = QDir::toNativeSeparators(localPath);
    // "FILE:///" already carries the root's slash.
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    return kFile + path;
}

QString localPathOfLink(const QString &link)
{
    if (!link.startsWith(kFile, Qt::CaseInsensitive))
        return {};
    QString path = link.mid(kFile.size());
    // A drive path ("C:...") stays as it is; anything else regains the root slash that fileLink
    // removed, and the result comes back in '/' form.
    if (!(path.size() > 1 && path[1] == u':'))
        path.prepend(u'/');
    return QDir::fromNativeSeparators(path);
}

bool isLocalPicturePath(const QString &address)
{
    // Either a drive path written with a backslash or a path starting with '/'; "C:/x.jpg" with a
    // forward slash does not count.
    return address.contains(QLatin1String(":\\")) || address.startsWith(u'/');
}

} // namespace Pictures
