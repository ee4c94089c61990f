#pragma once
// Small marker helpers shared by the page parsers (item, SKU, list and shop
// pages): ordered fallback marker lists where the first non-blank piece wins.
#include "web/TextUtils.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <iterator>
#include <initializer_list>
#include <utility>

namespace Taobao::Markers {

using Pair = std::pair<QStringView, QStringView>;

// The first piece of `text` between one of the marker pairs that is not blank,
// as found (not trimmed: blocks and values keep their spaces; callers that
// want a bare value Trim it).
inline QString firstBetween(QStringView text, std::initializer_list<Pair> pairs)
{
    for (const Pair &p : pairs) {
        QString v = Web::TextBetween(text, p.first, p.second);
        if (!Web::IsBlank(v))
            return v;
    }
    return {};
}

// Exact (case-sensitive) search. Most page tests miss on a 300 KB page and so
// scan all of it: Boyer-Moore-Horspool with a skip table on the low byte
// (characters sharing a low byte take the smaller skip, which stays correct).
inline qsizetype findExact(QStringView text, QStringView needle)
{
    const qsizetype n = needle.size();
    const qsizetype m = text.size();
    if (n < 3 || m < 2048)
        return text.indexOf(needle);
    if (n > m)
        return -1;
    qsizetype skip[256];
    std::fill(std::begin(skip), std::end(skip), n);
    const char16_t *p = needle.utf16();
    for (qsizetype i = 0; i + 1 < n; ++i)
        skip[p[i] & 0xFF] = n - 1 - i;
    const char16_t *t = text.utf16();
    const char16_t last = p[n - 1];
    for (qsizetype i = 0; i <= m - n;) {
        const char16_t c = t[i + n - 1];
        if (c == last && std::equal(p, p + n - 1, t + i))
            return i;
        i += skip[c & 0xFF];
    }
    return -1;
}

inline bool has(QStringView text, QStringView needle)
{
    return findExact(text, needle) >= 0;
}

// Leading digits of a text as a whole number (quotes and blanks around it
// ignored); empty when there are none.
inline QString wholeNumber(QString text)
{
    text.remove(u'"');
    text = Web::Trim(text);
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit() && text.at(n).unicode() < 128)
        ++n;
    if (n == 0)
        return {};
    bool ok = false;
    const qint64 v = text.left(n).toLongLong(&ok);
    return ok ? QString::number(v) : QString();
}

} // namespace Taobao::Markers
