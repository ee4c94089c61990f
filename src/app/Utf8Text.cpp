#include "app/Utf8Text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace App {

QString fromStoredUtf8(QByteArrayView utf8)
{
    const auto *s = reinterpret_cast<const uchar *>(utf8.data());
    const uchar *const end = s + utf8.size();
    // No text (Qt gives a null string), a byte-order mark and anything that is
    // not well-formed UTF-8 are left to Qt, whose handling of them is the reference.
    if (utf8.isEmpty() || (utf8.size() >= 3 && s[0] == 0xef && s[1] == 0xbb && s[2] == 0xbf))
        return QString::fromUtf8(utf8);
    QString out(utf8.size(), Qt::Uninitialized); // never more units than bytes
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin;
    while (s < end) {
        if (*s < 0x80) {
#ifdef __SSE2__
            // A run of ASCII, sixteen bytes at a time.
            while (end - s >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
                if (_mm_movemask_epi8(bytes) != 0)
                    break;
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(bytes, zero));
                s += 16;
                o += 16;
            }
#endif
            while (s < end && *s < 0x80)
                *o++ = *s++;
            continue;
        }
        // A run of characters beyond ASCII, one whole character a step.
        do {
            const uchar c = *s;
            const qsizetype left = end - s;
            if (c >= 0xe0 && c <= 0xef && left >= 3 && (s[1] & 0xc0) == 0x80 && (s[2] & 0xc0) == 0x80) {
                const char16_t u = char16_t(((c & 0x0f) << 12) | ((s[1] & 0x3f) << 6) | (s[2] & 0x3f));
                if (u < 0x800 || (u >= 0xd800 && u <= 0xdfff))
                    return QString::fromUtf8(utf8); // overlong, or a surrogate
                *o++ = u;
                s += 3;
            } else if (c >= 0xc2 && c <= 0xdf && left >= 2 && (s[1] & 0xc0) == 0x80) {
                *o++ = char16_t(((c & 0x1f) << 6) | (s[1] & 0x3f));
                s += 2;
            } else if (c >= 0xf0 && c <= 0xf4 && left >= 4 && (s[1] & 0xc0) == 0x80 && (s[2] & 0xc0) == 0x80
                       && (s[3] & 0xc0) == 0x80) {
                const char32_t u = ((c & 0x07) << 18) | ((s[1] & 0x3f) << 12) | ((s[2] & 0x3f) << 6) | (s[3] & 0x3f);
                if (u < 0x10000 || u > 0x10ffff)
                    return QString::fromUtf8(utf8);
                *o++ = QChar::highSurrogate(u);
                *o++ = QChar::lowSurrogate(u);
                s += 4;
            } else {
                return QString::fromUtf8(utf8);
            }
        } while (s < end && *s >= 0x80);
    }
    out.truncate(o - begin);
    return out;
}

} // namespace App
