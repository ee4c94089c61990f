/*
 * Cuts text between UTF-8 marker pairs: firstBetween tries its pairs in the order given and
 * returns the first cut that is not empty once trimmed, while between returns one cut as found.
 */
#pragma once
// Ordered fallback markers: the first non-blank cut wins.
#include "web/Encoding.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <QString>
#include <initializer_list>
#include <utility>

namespace Taobao {

using MarkerPair = std::pair<const char *, const char *>;

inline QString firstBetween(const QString &text, std::initializer_list<MarkerPair> markers)
{
    for (const auto &[start, end] : markers) {
        const QString v = Web::TextBetween(text, QString::fromUtf8(start), QString::fromUtf8(end)).trimmed();
        // A cut of only blanks trims to empty, so the next pair is tried.
        if (!v.isEmpty())
            return v;
    }
    // Empty when every pair gives a blank cut, or when no pairs are given.
    return {};
}

inline QString between(const QString &text, const char *start, const char *end)
{
    return Web::TextBetween(text, QString::fromUtf8(start), QString::fromUtf8(end));
}

} // namespace Taobao
