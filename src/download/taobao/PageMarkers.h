#pragma once
// Small marker helpers shared by the item and SKU parsers: ordered fallback
// marker lists where the first non-blank piece wins.
#include "web/TextUtils.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

namespace Taobao::Markers {

using Pair = std::pair<QStringView, QStringView>;

// The first piece of `text` between one of the marker pairs that is not blank.
inline QString firstBetween(QStringView text, std::initializer_list<Pair> pairs)
{
    for (const Pair &p : pairs) {
        QString v = Web::TextBetween(text, p.first, p.second);
        if (!Web::IsBlank(v))
            return v;
    }
    return {};
}

// Exact (case-sensitive) containment, as the page tests are written. Most
// tests miss on a 300 KB page, so the whole page is scanned: skip ahead.
inline bool has(QStringView text, QStringView needle)
{
    if (needle.size() < 4 || text.size() < 4096)
        return text.contains(needle);
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    return std::search(text.begin(), text.end(), searcher) != text.end();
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
