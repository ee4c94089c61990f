#include "Encoding.h"

#include "TextUtils.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace Web {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Four hex digits at text[i..i+3] as one code unit, or -1.
int hexUnitAt(QStringView text, qsizetype i)
{
    if (i + 4 > text.size())
        return -1;
    int v = 0;
    for (qsizetype j = i; j < i + 4; ++j) {
        const int d = HexDigitValue(text[j].unicode());
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

void appendPercent(QString &out, uchar b)
{
    out.append(QLatin1Char('%'));
    out.append(QLatin1Char(kHexUpper[b >> 4]));
    out.append(QLatin1Char(kHexUpper[b & 15]));
}

// Per byte: ASCII letters, digits and the bytes of `keep` as they are, a space
// as '+', every other byte "%XX".
QString escapeBytes(const QByteArray &bytes, const char *keep)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (isAsciiAlnum(b) || (b != 0 && std::strchr(keep, b)))
            out.append(QLatin1Char(char(b)));
        else if (b == ' ')
            out.append(QLatin1Char('+'));
        else
            appendPercent(out, b);
    }
    return out;
}

// "%XX" escapes to bytes and '+' to space; the bytes are read as UTF-8. A '%'
// without two hex digits stays as written.
QString percentDecodeUtf8(QStringView text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < in.size() && HexDigitValue(uchar(in[i + 1])) >= 0 && HexDigitValue(uchar(in[i + 2])) >= 0) {
            out.append(char(HexDigitValue(uchar(in[i + 1])) * 16 + HexDigitValue(uchar(in[i + 2]))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return QString::fromUtf8(out);
}

QString utf8HexPairs(QStringView text, bool withPercent)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * (withPercent ? 3 : 2));
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (withPercent)
            out.append(QLatin1Char('%'));
        out.append(QLatin1Char(kHexLower[b >> 4]));
        out.append(QLatin1Char(kHexLower[b & 15]));
    }
    return out;
}

// The value of a numeric reference's body ("123" or "x7B"), 0 when it is not
// one, above 0x10FFFF when it is too large.
char32_t referenceValue(QStringView body)
{
    int base = 10;
    if (body.startsWith(u'x') || body.startsWith(u'X')) {
        base = 16;
        body = body.sliced(1);
    }
    if (body.isEmpty())
        return 0;
    char32_t v = 0;
    for (QChar c : body) {
        const int d = HexDigitValue(c.unicode());
        if (d < 0 || d >= base)
            return 0;
        v = v * base + char32_t(d);
        if (v > 0x10FFFF)
            return 0x110000; // beyond Unicode, however long
    }
    return v;
}

} // namespace

// Making a GBK converter costs more than converting a short text: keep one
// per thread (stateless, so reuse is safe).
QByteArray ToAnsi(QStringView text)
{
    thread_local QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    return enc.encode(text);
}

QString FromAnsi(const QByteArray &bytes)
{
    thread_local QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

bool HasDoubleByteChar(QStringView text)
{
    QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            continue;
        if (c >= 0x4E00 && c <= 0x9FA5) // CJK unified ideographs: all in GBK
            return true;
        if (QChar::isHighSurrogate(c))
            continue; // GBK has nothing outside the BMP
        if (QByteArray(enc.encode(text.sliced(i, 1))).size() == 2)
            return true;
    }
    return false;
}

QString DecodeUnicodeEscapes(QStringView text)
{
    if (!text.contains(u"\\u"))
        return text.toString();
    QString out;
    out.reserve(text.size());
    // Each escape is decoded once where it stands: a decoded backslash never
    // starts a new escape, as in JSON.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'u') {
            const int v = hexUnitAt(text, i + 2);
            if (v >= 0) {
                out.append(QChar(char16_t(v)));
                i += 5;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

QString DecodeHexCodeUnits(QStringView text, bool *ok)
{
    const QString digits = Trim(text).toString().remove(QStringLiteral("\\u"));
    QString out;
    bool good = digits.size() % 4 == 0;
    for (qsizetype i = 0; good && i < digits.size(); i += 4) {
        const int v = hexUnitAt(digits, i);
        good = v >= 0;
        if (good)
            out.append(QChar(char16_t(v)));
    }
    if (ok)
        *ok = good;
    return good ? out : QString();
}

QString DecodeNumericEntities(QStringView text)
{
    if (!text.contains(u"&#"))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype pending = -1; // start of the open reference in text
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&' && i + 1 < text.size() && text[i + 1] == u'#') {
            if (pending >= 0)
                out.append(text.sliced(pending, i - pending));
            pending = i;
            ++i;
            continue;
        }
        if (pending < 0) {
            out.append(c);
            continue;
        }
        if (c != u';')
            continue;
        const char32_t v = referenceValue(text.sliced(pending + 2, i - pending - 2));
        if (v > 0 && v <= 0xFFFF) {
            out.append(QChar(char16_t(v)));
        } else if (v > 0xFFFF && v <= 0x10FFFF) {
            // Beyond one code unit: keep the character rather than a truncated one.
            out.append(QChar(QChar::highSurrogate(v)));
            out.append(QChar(QChar::lowSurrogate(v)));
        } else {
            out.append(text.sliced(pending, i - pending + 1));
        }
        pending = -1;
    }
    if (pending >= 0)
        out.append(text.sliced(pending));
    return out;
}

QString FormEncode(QStringView text)
{
    return escapeBytes(text.toUtf8(), "!$'()*-.@_");
}

QString FormDecode(QStringView text)
{
    return percentDecodeUtf8(text);
}

QString UrlEncodeChars(QStringView text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ') {
            out.append(QLatin1Char('+'));
        } else if (isAsciiAlnum(u)) {
            out.append(c);
        } else {
            out.append(QLatin1Char('%'));
            out.append(QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        }
    }
    return out;
}

QString UrlEncodeBytes(QStringView text)
{
    return escapeBytes(ToAnsi(text), "");
}

QString UrlDecodeAnsi(QStringView text)
{
    return percentDecodeUtf8(Trim(text));
}

QString Utf8Hex(QStringView text)
{
    return utf8HexPairs(text, false);
}

QString Utf8PercentEncode(QStringView text)
{
    return utf8HexPairs(text, true);
}

QString HexUtf8Decode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (qsizetype i = 0; i < text.size(); i += 2)
        bytes.append(char(HexToInt(text.sliced(i, qMin<qsizetype>(2, text.size() - i)))));
    return QString::fromUtf8(bytes);
}

} // namespace Web
