#pragma once
// What the download dialogs and `karvelo-cli download` share around a run of
// any marketplace: the log line format and the title keyword list.
#include "CommonOptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Download {

// "yyyyMMdd hh:mm:ss" + ":  " + text: one line of the download log.
QString downloadLogLine(const QString &text, const QDateTime &at = QDateTime::currentDateTime());

// A title as a reader sees it: character references ("&#39;", "&quot;",
// "&amp;" and the like) resolved, for the log.
QString shownTitle(const QString &title);

// The title keyword list (Config/download_keywords.txt) and its type
// ([download] keywordtype in qzConfig.ini).
struct KeywordSettings {
    QStringList keywords;
    int type = KeywordBlackList;
};
KeywordSettings loadKeywordSettings();
bool saveKeywordSettings(const KeywordSettings &s);
// The keyword button caption: "设置关键字列表(0个)", "关键字白名单(n个)", "关键字黑名单(n个)".
QString keywordButtonCaption(const KeywordSettings &s);
// "确定" of the keyword dialog: lines trimmed and blanks dropped when asked;
// an empty white list is refused with its message (returned, non-empty).
QString checkKeywordSettings(KeywordSettings &s, bool trimLines);

} // namespace Download
