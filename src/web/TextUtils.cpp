/*
 * Provides the string helpers that the fetch and parse code uses. Marker searches ignore ASCII
 * case only: Utf16 brings a marker of any string type to UTF-16, indexOfFolded checks the bounds,
 * and findFolded scans with an SSE2 first-and-last-character filter before a scalar tail. The
 * other helpers (trimming, control-character removal, case mapping, number parsing, hex, rounding,
 * unique ids) return their input unchanged wherever nothing needs to change.
 */
#include "TextUtils.h"

#include "Encoding.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QSysInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <type_traits>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Web {

namespace {

constexpr char16_t foldAscii(char16_t c)
{
    // Only a-z are folded; every other code unit, including non-ASCII letters, compares as it is.
    return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
}

constexpr bool isAsciiLetter(char16_t c)
{
    // Setting bit 0x20 maps A-Z onto a-z, so a single range test covers both cases.
    const char16_t l = char16_t(c | 0x20);
    return l >= u'a' && l <= u'z';
}

// One needle character as a SIMD-friendly test: (c | orBits) == want. For a
// letter orBits is 0x20 and want the lower case; in 16 bits only the two ASCII
// cases of that letter satisfy it, so nothing outside ASCII ever matches.
struct CharTest {
    char16_t orBits;
    char16_t want;
    explicit constexpr CharTest(char16_t c)
        : orBits(isAsciiLetter(c) ? 0x20 : 0), want(isAsciiLetter(c) ? char16_t(c | 0x20) : c) {}
    constexpr bool operator()(char16_t c) const { return char16_t(c | orBits) == want; }
};

bool equalsFoldedFrom(const char16_t *t, const char16_t *n, qsizetype len)
{
    for (qsizetype j = 0; j < len; ++j) {
        if (t[j] != n[j] && foldAscii(t[j]) != foldAscii(n[j]))
            return false;
    }
    return true;
}

// Tests the first and the last needle character of eight candidate positions
// at once and verifies the middle only where both agree; this keeps frequent
// first characters such as '<' or '"' cheap.
qsizetype findFolded(const char16_t *p, qsizetype n, const char16_t *nd, qsizetype m, qsizetype from)
{
    const CharTest first(nd[0]);
    const CharTest last(nd[m - 1]);
    const qsizetype lastStart = n - m; // last possible start position
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i firstOr = _mm_set1_epi16(short(first.orBits));
    const __m128i firstWant = _mm_set1_epi16(short(first.want));
    const __m128i lastOr = _mm_set1_epi16(short(last.orBits));
    const __m128i lastWant = _mm_set1_epi16(short(last.want));
    for (; i + 7 <= lastStart; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + m - 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(a, firstOr), firstWant),
                                          _mm_cmpeq_epi16(_mm_or_si128(b, lastOr), lastWant));
        // Each 16-bit lane yields two mask bits, so bit / 2 is the lane. The lowest bit is tested
        // first, which gives the leftmost match, and both bits of a rejected lane are cleared
        // together.
        unsigned mask = unsigned(_mm_movemask_epi8(hit));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype pos = i + bit / 2;
            // With m 1 or 2, the first and last tests already cover the whole needle.
            if (m <= 2 || equalsFoldedFrom(p + pos + 1, nd + 1, m - 2))
                return pos;
            mask &= ~(3u << bit);
        }
    }
#endif
    // This loop finishes the positions left after the blocks, and does the whole scan where SSE2
    // is not available.
    for (; i <= lastStart; ++i) {
        if (first(p[i]) && last(p[i + m - 1]) && (m <= 2 || equalsFoldedFrom(p + i + 1, nd + 1, m - 2)))
            return i;
    }
    return -1;
}

// A marker as UTF-16 without touching the heap for the usual short ones: UTF-16
// input is used in place, Latin-1 and UTF-8 are widened into a local buffer.
class Utf16 {
public:
    // Latin-1 bytes and pure-ASCII UTF-8 map one to one onto UTF-16 code units, so they are
    // widened in place; UTF-8 with any byte of 0x80 or above is decoded into a QString instead.
    explicit Utf16(QAnyStringView s)
    {
        s.visit([this](auto v) {
            using View = decltype(v);
            if constexpr (std::is_same_v<View, QStringView>) {
                m_view = v;
            } else {
                const auto *bytes = reinterpret_cast<const uchar *>(v.data());
                const qsizetype n = v.size();
                if (std::is_same_v<View, QUtf8StringView> && std::any_of(bytes, bytes + n, [](uchar b) { return b >= 0x80; })) {
                    m_owned = v.toString();
                    m_view = m_owned;
                } else {
                    m_buffer.resize(n);
                    std::copy(bytes, bytes + n, m_buffer.begin());
                    m_view = QStringView(m_buffer.constData(), m_buffer.size());
                }
            }
        });
    }
    // m_view points into this object's own buffer or string, so a copy or move would leave a view
    // pointing into the old object.
    Q_DISABLE_COPY_MOVE(Utf16)
    QStringView view() const { return m_view; }

private:
    // Markers of up to 96 code units stay in the inline storage; longer ones go to the heap.
    QVarLengthArray<char16_t, 96> m_buffer;
    QString m_owned;
    QStringView m_view;
};

qsizetype indexOfFolded(QStringView text, QStringView needle, qsizetype from)
{
    // A negative start counts as 0. An empty needle matches at the start position when that lies
    // within the text, the end included.
    if (from < 0)
        from = 0;
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    // This check also guarantees that findFolded starts at or before its last possible start
    // position.
    if (from + needle.size() > text.size())
        return -1;
    return findFolded(text.utf16(), text.size(), needle.utf16(), needle.size(), from);
}

template <typename Fn>
QString mapChars(const QString &text, Fn fn)
{
    // The text is copied only from the first code unit that fn changes; when nothing changes, the
    // original string is returned and no new buffer is made.
    const qsizetype n = text.size();
    const QChar *src = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (fn(src[i].unicode()) != src[i].unicode()) {
            QString out = text;
            QChar *dst = out.data();
            for (qsizetype j = i; j < n; ++j)
                dst[j] = QChar(fn(dst[j].unicode()));
            return out;
        }
    }
    return text;
}

} // namespace

QStringView Trim(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    // Every code unit up to 0x20 counts as space, which covers all C0 controls; Unicode spaces
    // above that are kept.
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.sliced(b, e - b);
}

QString Trim(const QString &text)
{
    const QStringView t = Trim(QStringView(text));
    // When nothing was trimmed, the original string is returned, not a copy.
    if (t.size() == text.size())
        return text;
    return t.toString();
}

QString RemoveControlChars(const QString &text, bool keepTabsAndLineBreaks)
{
    const auto isControl = [keepTabsAndLineBreaks](QChar ch) {
        const char16_t c = ch.unicode();
        if (keepTabsAndLineBreaks && (c == u'\t' || c == u'\n' || c == u'\r'))
            return false;
        // The C0 controls, DEL and the C1 range 0x80-0x9F are removed, except tab, LF and CR when
        // they are to be kept.
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out = text;
    out.removeIf(isControl);
    return out;
}

bool IsBlank(QStringView text)
{
    return Trim(text).isEmpty();
}

QString AsciiUpper(const QString &text)
{
    return mapChars(text, [](char16_t c) { return foldAscii(c); });
}

QString AsciiLower(const QString &text)
{
    return mapChars(text, [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c; });
}

qsizetype IndexOfText(QStringView text, QAnyStringView needle, qsizetype from)
{
    const Utf16 marker(needle);
    return indexOfFolded(text, marker.view(), from);
}

bool ContainsText(QStringView text, QAnyStringView needle)
{
    return IndexOfText(text, needle) >= 0;
}

QString TextBetween(QStringView text, QAnyStringView startAny, QAnyStringView endAny)
{
    const Utf16 startMarker(startAny);
    const Utf16 endMarker(endAny);
    const QStringView start = startMarker.view();
    const QStringView end = endMarker.view();
    if (start.isEmpty() && end.isEmpty())
        return {};
    if (start.isEmpty()) {
        const qsizetype p = indexOfFolded(text, end, 0);
        return p < 0 ? QString() : text.first(p).toString();
    }
    const qsizetype p = indexOfFolded(text, start, 0);
    if (p < 0)
        return {};
    const qsizetype f = p + start.size();
    if (end.isEmpty())
        return text.sliced(f).toString();
    const qsizetype q = indexOfFolded(text, end, f);
    return q < 0 ? QString() : text.sliced(f, q - f).toString();
}

qsizetype PosOfNth(QStringView text, QAnyStringView needleAny, int n)
{
    const Utf16 marker(needleAny);
    const QStringView needle = marker.view();
    if (needle.isEmpty() || n < 1)
        return 0;
    qsizetype from = 0;
    for (int hit = 1;; ++hit) {
        // This search is case-sensitive, unlike IndexOfText, and hits do not overlap. For "a,b,c"
        // with "," and n 2, the hits are at 1 and 3, and 4 is returned. The result is 1-based, and
        // 0 means no such hit.
        const qsizetype p = text.indexOf(needle, from);
        if (p < 0)
            return 0;
        if (hit == n)
            return p + 1;
        from = p + needle.size();
    }
}

QString ReverseText(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *dst = out.data() + text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A well-formed surrogate pair is moved as a unit, so a character outside the BMP keeps
        // its two halves in order.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            dst -= 2;
            dst[0] = text[i];
            dst[1] = text[i + 1];
            ++i;
        } else {
            *--dst = text[i];
        }
    }
    return out;
}

QString TwoDigits(qint64 n)
{
    // Only the last two digits are kept: 7 gives "07" and 2024 gives "24".
    const QString s = QString::number(n);
    if (s.size() > 2)
        return s.right(2);
    if (s.size() == 1)
        return QLatin1Char('0') + s;
    return s;
}

qint64 RoundHalfUp(double x)
{
    if (std::isnan(x))
        return 0;
    double t = std::trunc(x);
    // Only positive values round half up: 2.5 gives 3. A negative value is truncated toward zero,
    // so -2.7 gives -2.
    if (x > 0 && x - t >= 0.5)
        t += 1;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (t >= limit)
        return std::numeric_limits<qint64>::max();
    if (t < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

double NumberFromText(QStringView text, double defaultValue)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept.append(c);
    }
    bool ok = false;
    const double v = kept.toDouble(&ok);
    return ok && std::isfinite(v) ? v : defaultValue;
}

int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

qint64 HexToInt(QStringView text)
{
    quint64 v = 0;
    // A non-hex character counts as a 0 digit, so "1G" reads as 0x10 = 16.
    for (QChar c : Trim(text))
        v = v * 16 + quint64(qMax(0, HexDigitValue(c.unicode())));
    return qint64(v);
}

QString NewUniqueId(const QString &text, HexCase hexCase)
{
    // Computed once per process: the machine id in hex (or the host name when the id is empty)
    // plus the process id.
    static const QByteArray prefix = [] {
        QByteArray id = QSysInfo::machineUniqueId();
        if (id.isEmpty())
            id = QSysInfo::machineHostName().toUtf8();
        return id.toHex() + '-' + QByteArray::number(QCoreApplication::applicationPid()) + '-';
    }();
    // Two calls in the same millisecond with the same text must still differ.
    // The clock is read as a plain number: local-time formatting costs more
    // than the hash, and exports name thousands of pictures with this.
    static std::atomic<quint64> serial{0};
    char numbers[48];
    // The buffer holds up to 20 digits of the serial, a '-' and up to 20 digits of the clock, well
    // within 48 bytes.
    char *o = std::to_chars(numbers, numbers + 20, serial.fetch_add(1)).ptr;
    *o++ = '-';
    o = std::to_chars(o, numbers + sizeof numbers, QDateTime::currentMSecsSinceEpoch()).ptr;
    // One hash object per thread is reused, so concurrent calls share no hash state.
    thread_local QCryptographicHash md5(QCryptographicHash::Md5);
    md5.reset();
    md5.addData(prefix);
    md5.addData(QByteArrayView(numbers, o - numbers));
    // ASCII reads the same in the ANSI code page: no encoder needed for it,
    // and a file name's bytes fit on the stack (exports name five pictures a line).
    char latin1[256];
    qsizetype n = 0;
    // Text of up to 256 ASCII code units is hashed from the stack; longer text, or text with any
    // non-ASCII unit, goes through ToAnsi.
    for (; n < text.size() && n < qsizetype(sizeof latin1) && text[n].unicode() < 0x80; ++n)
        latin1[n] = char(text[n].unicode());
    if (n == text.size())
        md5.addData(QByteArrayView(latin1, n));
    else
        md5.addData(ToAnsi(text));
    const QByteArrayView digest = md5.resultView();
    const char *digits = hexCase == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    // MD5 gives 16 bytes, so the id is always 32 hex digits in the chosen case.
    QString id(digest.size() * 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(id.data());
    for (const char byte : digest) {
        *out++ = char16_t(digits[(uchar(byte) >> 4) & 15]);
        *out++ = char16_t(digits[uchar(byte) & 15]);
    }
    return id;
}

} // namespace Web
