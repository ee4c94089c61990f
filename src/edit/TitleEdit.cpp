/*
 * Edits one product title at a time. It can strip ASCII digits or letters, replace text, add words
 * at either end, cut to a byte budget, reorder words, and apply keyword lists. Byte lengths are
 * summed per whole character, so a surrogate pair counts as one character. An ASCII character
 * counts as one byte, and any other character counts as the size of its Web::ToAnsi form. Several
 * results pass through Web::Trim, but the delete and replace operations return the text untrimmed.
 */
#include "edit/TitleEdit.h"

#include "web/Encoding.h"
#include "web/TextUtils.h"

namespace Edit {

namespace {

// Only ASCII ranges match, so full-width digits and letters of other scripts are kept.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

template <typename Pred>
QString removeInFirst(const QString &title, qsizetype n, Pred pred)
{
    QString out;
    out.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i)
        if (i >= n || !pred(title[i]))
            out += title[i];
    return out;
}

// The text split into whole characters (a surrogate pair stays one).
QList<QStringView> characters(const QString &text)
{
    QList<QStringView> chars;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate without a following low surrogate is taken alone as one character.
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        chars.append(QStringView(text).sliced(i, len));
        i += len;
    }
    return chars;
}

int charBytes(QStringView ch)
{
    // A single ASCII unit is counted without converting it.
    return ch.size() == 1 && ch[0].unicode() < 0x80 ? 1 : int(Web::ToAnsi(ch).size());
}

} // namespace

QString deleteDigits(const QString &title) { return removeInFirst(title, title.size(), isDigit); }
QString deleteLetters(const QString &title) { return removeInFirst(title, title.size(), isLetter); }
QString deleteDigitsInFirst(const QString &title, int n) { return removeInFirst(title, qMax(n, 0), isDigit); }
QString deleteLettersInFirst(const QString &title, int n) { return removeInFirst(title, qMax(n, 0), isLetter); }

QString replaceInTitle(const QString &title, const QString &from, const QString &to)
{
    if (from.isEmpty())
        return title;
    return QString(title).replace(from, to, Qt::CaseSensitive);
}

QString addPrefix(const QString &title, const QString &text) { return Web::Trim(text + Web::Trim(title)); }
QString addSuffix(const QString &title, const QString &text) { return Web::Trim(Web::Trim(title) + text); }

int titleBytes(const QString &text)
{
    int n = 0;
    for (QStringView ch : characters(text))
        n += charBytes(ch);
    return n;
}

QString cutToBytes(const QString &title, int limit, CutSide side)
{
    // A title within the limit comes back untrimmed.
    if (titleBytes(title) <= limit)
        return title;
    const QList<QStringView> chars = characters(title);
    QString kept;
    int bytes = 0;
    // Back walks from the start and stops at the first character that would overflow. With limit 5
    // and "ab中文", and two bytes per Chinese character, the running total goes 1, 2, 4, 6, so "ab中"
    // is kept.
    if (side == CutSide::Back) {
        for (QStringView ch : chars) {
            bytes += charBytes(ch);
            if (bytes > limit)
                break;
            kept += ch;
        }
    } else {
        // first starts past the end, so if even the last character overflows, nothing is kept.
        qsizetype first = chars.size();
        for (qsizetype i = chars.size() - 1; i >= 0; --i) {
            bytes += charBytes(chars[i]);
            if (bytes > limit)
                break;
            first = i;
        }
        for (qsizetype i = first; i < chars.size(); ++i)
            kept += chars[i];
    }
    return Web::Trim(kept);
}

QString reorderWords(const QString &title, WordOrder order, QRandomGenerator &random)
{
    QString t = Web::Trim(title);
    // An ideographic space also separates words. Consecutive blanks yield empty words, which stay
    // in the result.
    t.replace(QChar(0x3000), u' ');
    QStringList words = t.split(u' ');
    // With fewer than two words the original title is returned untrimmed.
    if (words.size() < 2)
        return title;
    QStringList out;
    // Two words are swapped even in Random mode.
    if (words.size() == 2 || order == WordOrder::Reverse) {
        for (qsizetype i = words.size() - 1; i >= 0; --i)
            out << words[i];
    } else {
        // Each round draws one of the remaining words, and the last word is appended without a
        // draw.
        while (words.size() > 1)
            out << words.takeAt(random.bounded(int(words.size())));
        out << words.takeFirst();
    }
    return Web::Trim(out.join(u' '));
}

QList<KeywordRule> parseKeywordRules(const QStringList &lines)
{
    QList<KeywordRule> rules;
    for (const QString &line : lines) {
        const qsizetype arrow = line.indexOf(QStringLiteral("==>"));
        KeywordRule r;
        // A line without the arrow deletes its whole text. Only the first "==>" splits the line,
        // so later arrows stay part of the replacement.
        r.from = arrow < 0 ? line : line.left(arrow);
        r.to = arrow < 0 ? QString() : line.mid(arrow + 3);
        if (!r.from.isEmpty())
            rules << r;
    }
    return rules;
}

KeywordResult applyKeywordRules(const QString &title, const QList<KeywordRule> &rules, const KeywordScope &scope)
{
    const Qt::CaseSensitivity cs = scope.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    KeywordResult result{title, {}};
    for (const KeywordRule &r : rules) {
        QString part = result.title;
        QString rest;
        // The front window is cut again for each rule, so a replacement that changes the length
        // shifts which characters later rules see.
        if (scope.frontChars > 0) {
            part = result.title.left(scope.frontChars);
            rest = result.title.mid(scope.frontChars);
        }
        if (!part.contains(r.from, cs))
            continue;
        part.replace(r.from, r.to, cs);
        result.title = part + rest;
        // Records name the title as passed in, not the title as already rewritten by earlier
        // rules.
        result.records << title + QStringLiteral("=====") + r.from;
    }
    return result;
}

QString keepOnlyKeywords(const QString &title, const QStringList &keywords, int frontChars)
{
    // Matching always ignores case, and keywords come out in list order, not title order. For
    // example, keywords ["T恤","红色"] against the title "红色 T恤" give "T恤 红色".
    const QString searched = frontChars > 0 ? title.left(frontChars) : title;
    QString found;
    for (const QString &k : keywords)
        if (!k.isEmpty() && searched.contains(k, Qt::CaseInsensitive))
            found += u' ' + k;
    if (frontChars > 0)
        found += u' ' + title.mid(frontChars);
    return Web::Trim(found);
}

} // namespace Edit
