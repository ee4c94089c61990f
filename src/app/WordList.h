#pragma once
// The user's word lists in the Config folder: plain text, one entry a line.
#include <QString>
#include <QStringList>

namespace App {

// File names of the word lists.
inline constexpr char kDownloadKeywords[] = "download_keywords.txt";
inline constexpr char kEditTitleKeywords[] = "edit_title_keywords.txt";
inline constexpr char kEditDescACode[] = "cfg_EditDesc_ACode.txt";
inline constexpr char kEditDescReplaceOld[] = "cfg_EditDesc_ReplaceOld.txt";
inline constexpr char kEditDescReplaceNew[] = "cfg_EditDesc_ReplaceNew.txt";
inline constexpr char kFissionBlackList[] = "fission_blacklist.txt";
inline constexpr char kFissionWriteList[] = "fission_writeList.txt";
inline constexpr char kKongfzKeywords[] = "kongfz_keywords.txt";

// Path of Config\<name>, found regardless of letter case.
QString wordListPath(const QString &name);
// The lines of Config\<name> (UTF-8 or GBK, CR/LF stripped, the empty line
// after a final line break dropped); empty when the file is missing.
QStringList readWordList(const QString &name);
// Writes the lines (UTF-8, CRLF), creating the Config folder when missing.
bool writeWordList(const QString &name, const QStringList &lines);

} // namespace App
