#pragma once
// Finding the few characters a package format cares about (quotes, tabs,
// line breaks) in long texts, eight UTF-16 units at a time: the writers and
// the reader spend most of their time between such characters.
#include <QtGlobal>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Export {

// The first unit from p equal to a, b, c or d (repeat one to look for fewer), or end.
inline const char16_t *findFirstOf(const char16_t *p, const char16_t *end, char16_t a, char16_t b, char16_t c,
                                   char16_t d)
{
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    const __m128i vc = _mm_set1_epi16(short(c));
    const __m128i vd = _mm_set1_epi16(short(d));
    for (; p + 8 <= end; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi16(v, vc), _mm_cmpeq_epi16(v, vd)));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + qCountTrailingZeroBits(quint32(mask)) / 2;
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b || *p == c || *p == d)
            return p;
    return end;
}

inline const char16_t *findChar(const char16_t *p, const char16_t *end, char16_t a)
{
    return findFirstOf(p, end, a, a, a, a);
}

} // namespace Export
