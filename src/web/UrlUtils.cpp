#include "UrlUtils.h"

#include "TextUtils.h"

namespace Web {

QString UrlParam(QStringView address, QAnyStringView key)
{
    const QString url = AsciiLower(address.toString());
    const QString k = AsciiLower(key.toString());
    QString marker = QLatin1Char('?') + k + QLatin1Char('=');
    qsizetype p = url.indexOf(marker);
    if (p < 0) {
        marker[0] = QLatin1Char('&');
        p = url.indexOf(marker);
    }
    if (p < 0)
        return {};
    // Up to the next '&', or to the end when the parameter closes the address.
    // A parameter given without value ("?a=&b=1") is empty, not the rest.
    const qsizetype f = p + marker.size();
    const qsizetype q = url.indexOf(QLatin1Char('&'), f);
    return q < 0 ? url.sliced(f) : url.sliced(f, q - f);
}

QString AbsoluteUrl(QStringView address)
{
    const QStringView t = Trim(address);
    if (t.isEmpty())
        return {};
    if (t.startsWith(u"//"))
        return QStringLiteral("http://").append(t.sliced(2));
    // Only these four spellings count, wherever they stand.
    if (t.contains(u"http://") || t.contains(u"https://") || t.contains(u"HTTPS://") || t.contains(u"HTTP://"))
        return t.toString();
    if (t.startsWith(u'/'))
        return QStringLiteral("http://").append(t.sliced(1));
    return {};
}

QString PlainImageUrl(const QString &address)
{
    static const char *const suffixes[][2] = {{".jpg_", ".jpg"}, {".png_", ".png"}, {".gif_", ".gif"}};
    for (const auto &s : suffixes) {
        const qsizetype p = address.indexOf(QLatin1String(s[0]));
        if (p >= 0)
            return address.left(p) + QLatin1String(s[1]);
    }
    return address;
}

QString UrlFileName(QStringView address)
{
    QStringView t = address.sliced(address.lastIndexOf(u'/') + 1);
    for (char16_t cut : {u'?', u'#', u'&'}) {
        const qsizetype p = t.indexOf(QChar(cut));
        if (p >= 0)
            t = t.first(p);
    }
    return Trim(t).toString();
}

} // namespace Web
