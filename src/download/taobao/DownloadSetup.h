#pragma once
// What the download dialog and `karvelo-cli download` share around a run:
// the input checks and their messages, the values every run gets, the keyword
// list and its type, the log line format.
#include "DownloadOptions.h"
#include "download/DownloadLog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Taobao {

// The log memo is cleared before a line is added once it holds more than this.
inline constexpr int kLogMemoMaxLines = 3000;

// The dialog's input check on "开始下载" (texts as the user sees them);
// empty when the run may start.
QString checkStartInputs(const DownloadOptions &o);

// A shop address the crawl can read: http or https with a host.
bool isWebAddress(const QString &address);
// Said when a shop address is long enough but no web address.
QString notAWebAddressMessage();

// Values every run gets: the data and Log folders, the charset override, the
// list label default, the start page range.
void completeRunOptions(DownloadOptions &o, const QDateTime &now = QDateTime::currentDateTime());

// A number field: its value, or `fallback` when the text is not a number.
int numberOr(const QString &text, int fallback);

// Shared with every marketplace (DownloadLog.h); the names stay usable here.
using Download::checkKeywordSettings;
using Download::downloadLogLine;
using Download::keywordButtonCaption;
using Download::KeywordSettings;
using Download::loadKeywordSettings;
using Download::saveKeywordSettings;

// The one-time login address kept in login.txt ("本地登录文件"); empty when none.
QString loginUrlFromFile();
inline constexpr char16_t kLocalLoginEntry[] = u"本地登录文件";

// The list kinds' labels above the list (`NewDownType` 0..4).
QString listLabel(int newDownType);

} // namespace Taobao
