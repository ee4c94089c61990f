/*
 * Builds the timestamped lines of the download log, loads, saves and checks the title keyword list
 * with its black or white type, gives the keyword button caption, and turns a title's character
 * references into the characters a reader sees. The keywords live in a word list file and the type
 * in the config's [download] keywordtype.
 */
#include "DownloadLog.h"

#include "web/Encoding.h"

#include "app/Config.h"
#include "app/Job.h"
#include "app/WordList.h"

namespace Download {

QString downloadLogLine(const QString &text, const QDateTime &at)
{
    // Browser lines come here without passing through a job's log.
    return at.toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + QStringLiteral(":  ") + App::printableLogText(text);
}

KeywordSettings loadKeywordSettings()
{
    KeywordSettings s;
    s.keywords = App::readWordList(QString::fromLatin1(App::kDownloadKeywords));
    // Empty lines from the word list are dropped, so they never count toward the caption's keyword
    // number.
    s.keywords.removeAll(QString());
    // Any stored value other than KeywordWhiteList, including a missing one, falls back to the
    // black list.
    s.type = App::Config().integer(QStringLiteral("download"), QStringLiteral("keywordtype")) == KeywordWhiteList
                 ? KeywordWhiteList
                 : KeywordBlackList;
    return s;
}

bool saveKeywordSettings(const KeywordSettings &s)
{
    App::Config cfg;
    cfg.setInteger(QStringLiteral("download"), QStringLiteral("keywordtype"), s.type);
    // The ini is saved first and its result kept, so a failed ini save does not stop the word list
    // write; true only when both succeed.
    const bool iniOk = cfg.save();
    return App::writeWordList(QString::fromLatin1(App::kDownloadKeywords), s.keywords) && iniOk;
}

QString keywordButtonCaption(const KeywordSettings &s)
{
    // An empty list gets the neutral caption whatever its type.
    if (s.keywords.isEmpty())
        return QStringLiteral("设置关键字列表(0个)");
    return (s.type == KeywordWhiteList ? QStringLiteral("关键字白名单(") : QStringLiteral("关键字黑名单("))
           + QString::number(s.keywords.size()) + QStringLiteral("个)");
}

QString checkKeywordSettings(KeywordSettings &s, bool trimLines)
{
    // Lines are kept trimmed: "  a " becomes "a", and " " is dropped.
    if (trimLines) {
        QStringList kept;
        for (const QString &k : s.keywords)
            if (!k.trimmed().isEmpty())
                kept << k.trimmed();
        s.keywords = kept;
    }
    // Without trimming, a white list of only "" lines is refused but one holding " " passes, since
    // only fully empty lines count as empty.
    bool empty = true;
    for (const QString &k : s.keywords)
        empty = empty && k.isEmpty();
    if (s.type == KeywordWhiteList && empty)
        return QStringLiteral("选择白名单请至少设置一个关键字! 不然白名单里没有关键字，下载什么呢？");
    return {};
}

QString shownTitle(const QString &title)
{
    // Numeric references go first and the named ones match in any case, so "&QUOT;" also becomes a
    // quote; "&nbsp;" becomes a plain space.
    QString t = Web::DecodeNumericEntities(title);
    static const struct {
        const char *entity;
        char16_t ch;
    } named[] = {{"&quot;", u'"'}, {"&apos;", u'\''}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&nbsp;", u' '}};
    for (const auto &n : named)
        t.replace(QLatin1String(n.entity), QChar(n.ch), Qt::CaseInsensitive);
    // Last, so that "&amp;quot;" stays the text "&quot;".
    return t.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
}

} // namespace Download
