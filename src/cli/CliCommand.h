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

struct Registrar {
    explicit Registrar(const Command &cmd) { registerCommand(cmd); }
};

} // namespace Cli
