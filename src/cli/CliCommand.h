#pragma once
// Sub-commands of karvelo-cli register themselves here, one file each
// (CmdShops.cpp, CmdDownload.cpp, ...), so adding a command touches no shared file.
#include <QString>
#include <QStringList>
#include <functional>

namespace Cli {

struct Command {
    QString name;
    QString summary;   // one line for `karvelo-cli help`
    // args: everything after the command name; the program folder is already set.
    std::function<int(const QStringList &args)> run;
};

void registerCommand(const Command &cmd);
const QList<Command> &commands();

// Opens and upgrades the program folder's database for a command, printing
// why not to stderr. The folder is named on the command line (or is the
// executable's), so a database in the current directory is never used.
bool openProgramDatabase();

struct Registrar {
    explicit Registrar(const Command &cmd) { registerCommand(cmd); }
};

} // namespace Cli
