/*
 * Fills in item categories from keyword look-ups. matchShopCategories reads each of the shop's
 * rows, and keeps an existing category unless downAll is set. Otherwise it asks lookup with the
 * whole title, then with each keyword from fallbackKeywords until one gives a cid. parseSuggestion
 * reads the cid and path out of the reply by plain text search. The cid and path are written back
 * to the row. A row that finds nothing takes the run's last found cid.
 */
#include "props/CategoryMatch.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "web/Encoding.h"
#include "web/TextUtils.h"

namespace Props {

namespace {

// Latin letters, digits and the signs that model numbers are made of.
bool isModelChar(QChar c)
{
    // The < 128 test keeps CJK characters out, even though isLetterOrNumber is true for them.
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("&'()-<>\"").contains(c);
}

} // namespace

QString encodeCategoryKeyword(const QString &keyword)
{
    return Web::UrlEncodeChars(Web::Utf8PercentEncode(keyword));
}

Suggestion parseSuggestion(const QString &reply)
{
    Suggestion s;
    // E.g. a reply with "path":["A","B"], gives A","B" between the markers. The "," joins become
    // >>, giving A>>B", and removing quotes leaves A>>B.
    QString path = Web::TextBetween(reply, u"\"path\":[\"", u"],");
    path.replace(QStringLiteral("\",\""), QStringLiteral(">>"));
    path.remove(u'"');
    s.path = path;
    // A missing or non-numeric sid converts to 0, which means no category.
    s.cid = Web::TextBetween(reply, u"\"sid\":\"", u"\"").trimmed().toLongLong();
    return s;
}

QStringList fallbackKeywords(const QString &title)
{
    const QString t = title.trimmed();
    QStringList out;
    // tried starts with the whole title because the caller has already looked that up, so it is
    // never returned again.
    QStringList tried{t};
    auto add = [&](const QString &k) {
        const QString kw = k.trimmed();
        if (!kw.isEmpty() && !tried.contains(kw)) {
            tried << kw;
            out << kw;
        }
    };
    // Cutting after the last non-model character drops a trailing model number. For "手机壳 ABC-12"
    // that character is the space, so "手机壳" is added. The check below skips the cut when the title
    // has no such tail.
    int lastOther = -1;
    for (int i = 0; i < t.size(); ++i)
        if (!isModelChar(t[i]))
            lastOther = i;
    if (lastOther >= 0 && lastOther < t.size() - 1)
        add(t.left(lastOther + 1));
    QString without;
    for (QChar c : t)
        if (!isModelChar(c))
            without += c;
    add(without);

    QStringList words;
    QString word;
    for (QChar c : t) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    if (words.isEmpty())
        return out;
    int longest = 0;
    for (int i = 1; i < words.size(); ++i)
        if (words[i].size() > words[longest].size())
            longest = i;
    add(words[longest]);
    for (int i = 0; i < words.size(); ++i)
        if (i != longest)
            add(words[i]);
    QString shortened = words[longest];
    while (shortened.size() > 3) {
        // Each step drops one character from the front when its code is at most 128, otherwise
        // two. E.g. "abcdef" yields "bcdef", "cdef", "def" and then stops at three characters.
        shortened = shortened.mid(shortened[0].unicode() <= 128 ? 1 : 2);
        add(shortened);
    }
    return out;
}

MatchResult matchShopCategories(App::Database &db, const QString &shopId, bool downAll,
                                const std::function<Suggestion(const QString &keyword)> &lookup,
                                const MatchHooks &hooks)
{
    const QString category = QStringLiteral("category");
    const QString title = QStringLiteral("title");
    MatchResult result;
    App::ItemStore store(db);
    const QList<qint64> ids = store.idsOfShop(shopId);
    Suggestion last;   // the run's last category found
    for (qint64 id : ids) {
        if (hooks.stopped && hooks.stopped()) {
            hooks.log(QStringLiteral("线程被终止..."));
            result.stopped = true;
            break;
        }
        ++result.items;
        const QVariantMap row = store.row(id, {category, title});
        QString cat, name;
        for (auto c = row.constBegin(); c != row.constEnd(); ++c) {
            // Column keys are matched case-insensitively, so a row whose keys differ in case still
            // fills cat and name.
            if (c.key().compare(category, Qt::CaseInsensitive) == 0)
                cat = c.value().toString().trimmed();
            else if (c.key().compare(title, Qt::CaseInsensitive) == 0)
                name = c.value().toString().trimmed();
        }
        hooks.log(QStringLiteral("正在更新第 ") + QString::number(result.items) + QStringLiteral(" 个宝贝的类目...(")
                  + name + u')');
        // "0" counts as no category, just like an empty value.
        if (!cat.isEmpty() && cat != QLatin1String("0") && !downAll) {
            hooks.log(QStringLiteral("已经存在类目:") + cat);
            continue;
        }
        Suggestion found;
        if (!name.isEmpty()) {
            found = lookup(name);
            // Fallback keywords are tried only when the whole title gave no cid, with a stop check
            // before each one.
            const QStringList more = found.cid ? QStringList() : fallbackKeywords(name);
            for (const QString &kw : more) {
                if (hooks.stopped && hooks.stopped())
                    break;
                found = lookup(kw);
                if (found.cid)
                    break;
            }
        }
        // Nothing matched: the run's last category, with the path the last look-up read.
        if (!found.cid)
            found.cid = last.cid;
        // Rows with an empty title also reach here and take the last found cid, if there is one.
        if (found.cid) {
            last = found;
            store.updateOne(id, {{category, found.cid}, {QStringLiteral("CatPathStr"), found.path}});
            ++result.matched;
        } else {
            ++result.unmatched;
        }
        hooks.log(QStringLiteral("匹配类目为 ==> \"") + (found.cid ? QString::number(found.cid) : QString())
                  + QStringLiteral("\"=>\"") + found.path + u'"');
    }
    if (!result.stopped)
        hooks.log(QStringLiteral("更新宝贝类目完成！"));
    return result;
}

} // namespace Props
