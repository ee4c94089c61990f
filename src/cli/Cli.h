#pragma once
// karvelo-cli as a library: the front end's main and the tests run the same
// `Cli::run`. Sub-commands register themselves, one file each (CmdShops.cpp,
// CmdDownload.cpp, ...), so adding a command touches no shared file.
#include <QCommandLineParser>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace Cli {

struct Command {
    QString name;
    QString summary;   // one line in the command list
    QString syntax;    // what follows the command name in its usage line
    // Declares the command's flags, once; they give its --help and its parsing.
    std::function<void(QCommandLineParser &)> declare;
    // Runs with the parsed flags (the program folder is already set). Returns
    // the exit status: 0 all done, 1 done with failures or stopped, 2 usage,
    // 3 nothing could be done.
    std::function<int(const QCommandLineParser &, QTextStream &out, QTextStream &err)> run;
    // The command takes one word beside its flags (it checks it itself).
    bool takesWord = false;
};

void registerCommand(const Command &cmd);
const QList<Command> &commands();

struct Registrar {
    explicit Registrar(const Command &cmd) { registerCommand(cmd); }
};

// args: the words after the program's name. Without --program-dir the program
// folder set before (App::setAppPath) is used.
int run(const QStringList &args, QTextStream &out, QTextStream &err);

// The usage line and flag list of a registered command, as its --help prints them.
QString commandHelp(const QString &name);

// Opens and upgrades the program folder's database for a command, writing why
// not to `err`. The folder is named on the command line (or is the
// executable's), so a database in the current directory is never used.
bool openProgramDatabase(QTextStream &err);

// A flag's value as a number; false (with one line on `err`) when it is not one.
bool intValue(const QCommandLineParser &p, const QString &name, int *value, QTextStream &err);

// The item rows of `--ids a,b,c` into `ids` (left unset without the flag); false
// (with one line on `err`) when one of them is not a row id.
bool rowIds(const QCommandLineParser &p, std::optional<QSet<qint64>> *ids, QTextStream &err);

// Drops Qt's "QStandardPaths: XDG_RUNTIME_DIR not set" note, which a shell
// without a login session prints on every command; every other message goes
// on to the handler installed before.
void installMessageFilter();

} // namespace Cli
