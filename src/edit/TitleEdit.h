#pragma once
// The title operations of the batch title dialogs, as pure functions of one
// title. The dialogs and `karvelo-cli edit title` share them.
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace Edit {

QString deleteDigits(const QString &title);
QString deleteLetters(const QString &title);
// Only among the first `n` characters; the rest stays.
QString deleteDigitsInFirst(const QString &title, int n);
QString deleteLettersInFirst(const QString &title, int n);

// Every exact occurrence of `from` becomes `to`. An empty `from` changes
// nothing (it would otherwise land between every two characters).
QString replaceInTitle(const QString &title, const QString &from, const QString &to);

QString addPrefix(const QString &title, const QString &text);
QString addSuffix(const QString &title, const QString &text);

// Bytes of the text in the Chinese code page the seller tool counts in.
int titleBytes(const QString &text);
enum class CutSide { Front, Back };
// A title over `limit` bytes keeps its last (Front) or first (Back) `limit`
// bytes, whole characters only, trimmed; shorter titles stay as they are.
QString cutToBytes(const QString &title, int limit, CutSide side);

enum class WordOrder { Reverse, Random };
QString reorderWords(const QString &title, WordOrder order, QRandomGenerator &random);

// One line of the keyword list: "old" deletes, "old==>new" replaces.
struct KeywordRule {
    QString from;
    QString to;
};
// Lines with an empty search part are left out.
QList<KeywordRule> parseKeywordRules(const QStringList &lines);

struct KeywordScope {
    bool ignoreCase = false;
    int frontChars = 0;   // 0: the whole title; else only its first n characters
};
struct KeywordResult {
    QString title;
    QStringList records;  // "title=====keyword" per rule that matched
};
KeywordResult applyKeywordRules(const QString &title, const QList<KeywordRule> &rules, const KeywordScope &scope);
// The keywords (whole lines) found in the title, in list order, blank-separated;
// in front mode followed by the title's text after the front part.
QString keepOnlyKeywords(const QString &title, const QStringList &keywords, int frontChars);

} // namespace Edit
