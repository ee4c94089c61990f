#pragma once
// A run's options as the run journal keeps them, to continue the run later.
// Cookies, the login address and the folders are left out: they belong to the
// session and the program folder that continue it, not to the journal.
#include <QString>
#include <QStringList>

namespace Taobao {

struct DownloadOptions;

QString optionsToJson(const DownloadOptions &options);
// Fills the journalled fields of `options`; false when the text is no options object.
bool optionsFromJson(const QString &json, DownloadOptions *options);

// The journal's kind and addresses of a run ("taobao/shop" and the shop address, ...).
QString runKind(const DownloadOptions &options);
QString runAddresses(const DownloadOptions &options);

// The lines of a list, trimmed, blank ones left out.
QStringList nonBlankLines(const QString &text);

} // namespace Taobao
