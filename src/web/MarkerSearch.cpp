#include "web/MarkerSearch.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KARVELO_MARKERS_AVX2 1
#endif

namespace Web {

namespace {

#ifdef KARVELO_MARKERS_AVX2
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Skips 32 characters at a time while they are all ASCII and none is an
// anchor; gives the first block that needs a closer look (or the tail). An
// ASCII anchor is looked up by its two halves: `lowTable[c & 15]` has bit
// `c >> 4` set for each anchor c below 0x80.
__attribute__((target("avx2"))) qsizetype skipQuiet(const char16_t *t, qsizetype i, qsizetype n,
                                                    const quint8 *lowTable)
{
    const __m256i table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lowTable)));
    const __m256i highBit = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16,
                                             32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i notAscii = _mm256_set1_epi16(short(0xff80));
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + i + 16));
        if (!_mm256_testz_si256(_mm256_or_si256(a, b), notAscii))
            return i;
        const __m256i bytes = _mm256_packus_epi16(a, b);   // every unit is below 0x80: exact
        const __m256i low = _mm256_and_si256(bytes, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
        const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(table, low), _mm256_shuffle_epi8(highBit, high));
        if (!_mm256_testz_si256(hit, hit))
            return i;
    }
    return i;
}
#endif

char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
}

// How often a character stands in a marketplace's HTML, roughly: the lower,
// the fewer places the pass stops to compare. Markup punctuation and spaces
// are everywhere; lower-case letters and digits often; capitals, rare
// punctuation and Chinese (save its punctuation) seldom.
int commonness(char16_t c)
{
    if (c >= 0x80) {
        if ((c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef) || c == 0x00a0)
            return 6;
        return 1;
    }
    if (c >= u'A' && c <= u'Z')
        return 2;
    if (c == u'%' || c == u'_' || c == u'|' || c == u'^' || c == u'~' || c == u'`' || c == u'\\' || c == u'['
        || c == u']' || c == u'{' || c == u'}' || c == u'@' || c == u'$' || c == u'!' || c == u'?')
        return 2;
    static const char rareFirst[] = "qjzxkvbwyfgpmhucdlrnsoiate";   // English letters, rarest first
    if (c >= u'a' && c <= u'z')
        return 3 + int(std::find(rareFirst, rareFirst + 26, char(c)) - rareFirst) / 4;
    if (c >= u'0' && c <= u'9')
        return 6;
    return 10;   // < > " ' = / : ; . , - # & ( ) space and control characters
}

} // namespace

MarkerSearch::MarkerSearch(const QStringList &markers, bool ignoreAsciiCase)
    : m_ignoreCase(ignoreAsciiCase), m_anchorBits(65536 / 64, 0)
{
    for (qsizetype i = 0; i < markers.size(); ++i) {
        Marker m;
        m.text = markers.at(i).toStdU16String();
        if (m_ignoreCase)
            std::transform(m.text.begin(), m.text.end(), m.text.begin(), foldAscii);
        if (m.text.empty()) {
            m_empty.push_back(i);
        } else {
            // With the case ignored a letter counts as the capital it folds to.
            for (qsizetype p = 1; p < qsizetype(m.text.size()); ++p)
                if (commonness(m.text[p]) < commonness(m.text[m.anchor]))
                    m.anchor = p;
            const char16_t unit = m.text[m.anchor];
            const auto mark = [this](char16_t u) { m_anchorBits[u >> 6] |= quint64(1) << (u & 63); };
            mark(unit);
            if (m_ignoreCase && unit >= u'A' && unit <= u'Z')
                mark(char16_t(unit + 0x20));
            m_byAnchor.emplace_back(unit, i);
        }
        m_markers.push_back(std::move(m));
    }
    for (char16_t u = 0; u < 0x80; ++u)
        if ((m_anchorBits[u >> 6] >> (u & 63)) & 1)
            m_asciiLow[u & 15] |= quint8(1u << (u >> 4));
    std::stable_sort(m_byAnchor.begin(), m_byAnchor.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

bool MarkerSearch::holdsAt(const Marker &m, const char16_t *text, qsizetype size, qsizetype at) const
{
    const qsizetype len = qsizetype(m.text.size());
    if (at < 0 || at + len > size)
        return false;
    const char16_t *p = text + at;
    const char16_t *q = m.text.data();
    if (!m_ignoreCase)
        return std::equal(q, q + len, p);
    for (qsizetype j = 0; j < len; ++j)
        if (foldAscii(p[j]) != q[j])
            return false;
    return true;
}

bool MarkerSearch::scan(QStringView text, std::vector<char> &found, qsizetype decisive) const
{
    found.assign(m_markers.size(), 0);
    for (qsizetype i : m_empty) {
        found[i] = 1;
        if (i < decisive)
            return true;
    }
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    const quint64 *bits = m_anchorBits.data();
    const auto isAnchor = [bits](char16_t c) { return (bits[c >> 6] >> (c & 63)) & 1; };
    const auto scalar = [&](qsizetype &i, qsizetype end) {
        while (i < end) {
            // Eight characters at a time, without a branch for each.
            if (i + 8 <= end) {
                quint64 any = 0;
                for (int j = 0; j < 8; ++j)
                    any |= isAnchor(t[i + j]);
                if (!any) {
                    i += 8;
                    continue;
                }
            }
            for (const qsizetype stop = std::min(end, i + 8); i < stop; ++i)
                if (isAnchor(t[i]) && hitAt(t, n, i, found, decisive))
                    return true;
        }
        return false;
    };
    qsizetype i = 0;
#ifdef KARVELO_MARKERS_AVX2
    if (hasAvx2()) {
        // Most of a page is markup without an anchor; a block that is not
        // goes the plain way.
        while (i < n) {
            i = skipQuiet(t, i, n, m_asciiLow);
            if (scalar(i, std::min(n, i + 32)))
                return true;
        }
        return false;
    }
#endif
    return scalar(i, n);
}

bool MarkerSearch::hitAt(const char16_t *t, qsizetype n, qsizetype i, std::vector<char> &found,
                         qsizetype decisive) const
{
    const char16_t unit = m_ignoreCase ? foldAscii(t[i]) : t[i];
    auto it = std::lower_bound(m_byAnchor.begin(), m_byAnchor.end(), unit,
                               [](const auto &e, char16_t u) { return e.first < u; });
    for (; it != m_byAnchor.end() && it->first == unit; ++it) {
        const qsizetype k = it->second;
        if (found[k])
            continue;
        const Marker &m = m_markers[k];
        if (holdsAt(m, t, n, i - m.anchor)) {
            found[k] = 1;
            if (k < decisive)
                return true;
        }
    }
    return false;
}

} // namespace Web
