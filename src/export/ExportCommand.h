#pragma once
// `karvelo-cli export`: one shop's items (all, or some by row id) to a package
// file, with the export dialog's options as flags and its log lines on the
// console. Lives here so tests run it without the command-line program.
#include <QStringList>
#include <QTextStream>

namespace Export {

QString exportCommandUsage();
// The database and program folder must be set up already. Returns the exit
// code: 0 exported, 1 nothing exported or failed, 2 bad arguments.
int runExportCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace Export
