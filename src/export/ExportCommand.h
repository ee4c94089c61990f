#pragma once
// `karvelo-cli export`: one shop's items (all, or some by row id) to a package
// file, with the export dialog's options and its log lines on the console.
// The command line is read by the front end; the run lives here.
#include "export/PackageOptions.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

namespace App {
class Job;
}

namespace Export {

// The dialog's check boxes a command line sets with --NAME or --no-NAME.
struct ExportFlag {
    const char *name;
    bool PackageOptions::*member;
};
const QList<ExportFlag> &exportFlags();

// The export dialog's settings from qzConfig.ini: the flags' defaults.
PackageOptions savedExportOptions();

struct ExportRequest {
    QString shopKey;                      // ShopID or the shop's row id
    QString savePath;                     // the package file
    std::optional<QSet<qint64>> ids;      // item rows; all of the shop when unset
    int encode = 1;                       // 0 unicode, 1 ansi, 2 big5
    PackageOptions options;
    // taobao: the export dialog's package; alibaba: its Alibaba package;
    // classic: the classic exporter's Taobao layout (sell-props from the
    // options, every other option on, an existing file kept as .bak).
    enum class Layout { Taobao, Classic, Alibaba } layout = Layout::Taobao;
};

// The database and program folder must be set up already. Returns the exit
// code: 0 exported, 1 nothing exported, failed or stopped. `runJob` runs the
// export job to its end (karvelo-cli: on its worker thread, Ctrl-C stopping
// it); by default it runs on the calling thread.
int runExportCommand(const ExportRequest &request, QTextStream &out, QTextStream &err,
                     const std::function<void(App::Job &)> &runJob = {});

} // namespace Export
