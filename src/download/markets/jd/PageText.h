#pragma once
// The few text steps the JD parsers share, on top of the program's text
// helpers (web/TextUtils.h). Internal to this folder.
#include "web/TextUtils.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace Jd::Text {

// Page patterns: case-insensitive, "." crossing line breaks; compile them once.
inline QRegularExpression pattern(const QString &text)
{
    QRegularExpression re(text, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    re.optimize();
    return re;
}

inline QStringList matches(const QString &text, const QRegularExpression &re)
{
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

inline QString between(QStringView text, QAnyStringView start, QAnyStringView end)
{
    return Web::Trim(Web::TextBetween(text, start, end));
}

inline QString firstOf(std::initializer_list<QString> values)
{
    for (const QString &v : values)
        if (!Web::IsBlank(v))
            return Web::Trim(v);
    return {};
}

// The text after the first `marker`; empty without it.
inline QString after(const QString &text, const QString &marker)
{
    const qsizetype p = Web::IndexOfText(text, marker);
    return p < 0 ? QString() : text.mid(p + marker.size());
}

// The text of the first link ("<a ...>text</a>"), trimmed.
inline QString linkText(const QString &html)
{
    const QString a = Web::TextBetween(html, u"<a ", u"</a>");
    const qsizetype gt = a.indexOf(u'>');
    return gt < 0 ? QString() : Web::Trim(a.mid(gt + 1));
}

} // namespace Jd::Text
