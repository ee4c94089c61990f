#pragma once
// A plain, obviously right reading of the marker search rule (ASCII letters
// without case, all else exact), to check the fast search against in the
// tests and the fuzz target.
#include <QString>

inline qsizetype naiveIndexOfText(const QString &text, const QString &needle, qsizetype from)
{
    auto fold = [](QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; };
    for (qsizetype i = from; i + needle.size() <= text.size(); ++i) {
        qsizetype j = 0;
        while (j < needle.size() && fold(text[i + j]) == fold(needle[j]))
            ++j;
        if (j == needle.size())
            return i;
    }
    return -1;
}
