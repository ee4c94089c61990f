/*
 * Parses karvelo-cli's command line in two stages and hands it to a registered command. A first
 * parser reads the program's own flags up to the first plain word. The words after the one- or
 * two-word command name go to a second parser, which holds the same program flags plus the ones
 * the command declares. Database counters are read before and after the command runs, and a lock
 * timeout between them can change its exit status.
 */
#include "Cli.h"
#include "app/Database.h"
#include "app/Job.h"

#include "app/AppPath.h"
#include "app/Startup.h"

namespace Cli {

namespace {

// A function-local static built on first call, so Registrar objects in other files can append to
// it during static initialisation, whatever order those files start in.
QList<Command> &registry()
{
    static QList<Command> list;
    return list;
}

const QString kProgram = QStringLiteral("karvelo-cli");

QCommandLineOption programDirOption()
{
    return {QStringLiteral("program-dir"), QStringLiteral("the program folder [the executable's]"), QStringLiteral("DIR")};
}

QCommandLineOption helpOption()
{
    return {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help and exit")};
}

void prepare(QCommandLineParser &p)
{
    // "-help" and "--help" alike; there are no bundled one-letter flags.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addOption(programDirOption());
    p.addOption(helpOption());
}

QString commandList()
{
    QString s = QStringLiteral("usage: karvelo-cli [--program-dir DIR] COMMAND [options]\n\ncommands:\n");
    for (const Command &c : registry())
        s += QStringLiteral("  ") + c.name.leftJustified(14) + u' ' + c.summary + u'\n';
    return s + QStringLiteral("\n`karvelo-cli COMMAND --help` lists a command's options.\n");
}

const Command *find(const QString &name)
{
    for (const Command &c : registry())
        if (c.name == name)
            return &c;
    return nullptr;
}

// One line naming what is wrong with the words.
QString parseProblem(const QCommandLineParser &p)
{
    const QStringList unknown = p.unknownOptionNames();
    // Only the first unknown option is reported. A name longer than one letter gets two dashes, so
    // "-shop" and "--shop" both read "--shop", while "-x" stays "-x".
    if (!unknown.isEmpty())
        return QStringLiteral("unknown argument: ") + (unknown[0].size() > 1 ? QStringLiteral("--") : QStringLiteral("-"))
               + unknown[0];
    return p.errorText();   // "Missing value after '--shop'." and the like
}

QString helpText(const Command &cmd)
{
    QCommandLineParser p;
    prepare(p);
    if (cmd.declare)
        cmd.declare(p);
    p.setApplicationDescription(cmd.summary);
    // Qt's first line names the running executable; ours names the command.
    const QString text = p.helpText();
    // Example: backup, with syntax "--out FILE", gives "usage: karvelo-cli [--program-dir DIR]
    // backup --out FILE". An empty syntax adds no trailing space.
    return QStringLiteral("usage: %1 [--program-dir DIR] %2%3\n").arg(kProgram, cmd.name,
                                                                     cmd.syntax.isEmpty() ? QString() : u' ' + cmd.syntax)
           + text.mid(text.indexOf(u'\n') + 1);
}

// The second words of the commands whose first word is `first`.
QStringList commandsOfGroup(const QString &first)
{
    QStringList words;
    for (const Command &c : registry())
        if (c.name.startsWith(first + u' '))
            words << c.name.mid(first.size() + 1);
    return words;
}

} // namespace

void registerCommand(const Command &cmd) { registry().append(cmd); }
const QList<Command> &commands() { return registry(); }

QString commandHelp(const QString &name)
{
    const Command *cmd = find(name);
    return cmd ? helpText(*cmd) : QString();
}

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Flags before the command are the program's; the rest belongs to the command.
    QCommandLineParser top;
    prepare(top);
    // Everything from the first plain word on stays positional, so a command's own flags, --help
    // included, reach the second parser untouched. The program name is put in front because
    // parse() treats the first word as the executable.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!top.parse(QStringList{kProgram} + args)) {
        err << parseProblem(top) << " (karvelo-cli --help lists the commands)\n";
        return 2;
    }
    const QStringList rest = top.positionalArguments();
    // "help edit title" joins the words to find a two-word command. Bare "help", or an unknown
    // name after it, lists the commands on out with status 0. No words at all list them on err
    // with status 2.
    if (rest.isEmpty() || rest[0] == QLatin1String("help")) {
        if (rest.size() > 1) {
            if (const Command *c = find(rest.mid(1).join(u' '))) {
                out << helpText(*c);
                return 0;
            }
        }
        if (rest.isEmpty() && !top.isSet(QStringLiteral("help"))) {
            err << commandList();
            return 2;
        }
        out << commandList();
        return 0;
    }
    // A command of two words ("edit title") takes both.
    const Command *cmd = find(rest[0]);
    int words = 1;
    if (!cmd && rest.size() > 1 && (cmd = find(rest[0] + u' ' + rest[1])))
        words = 2;
    if (!cmd) {
        // Only the first word of a two-word group was given: the usage line joins the group's
        // second words with "|". Only a lone --help or -h after it makes this a successful answer.
        const QStringList group = commandsOfGroup(rest[0]);
        if (!group.isEmpty()) {
            const bool help = rest.size() == 2 && (rest[1] == QLatin1String("--help") || rest[1] == QLatin1String("-h"));
            (help ? out : err) << "usage: karvelo-cli [--program-dir DIR] " << rest[0] << ' ' << group.join(u'|')
                               << " [options]\n";
            return help ? 0 : 2;
        }
        err << "unknown command: " << rest[0] << " (karvelo-cli --help lists the commands)\n";
        return 2;
    }

    QCommandLineParser p;
    prepare(p);
    if (cmd->declare)
        cmd->declare(p);
    const QString hint = QStringLiteral(" (karvelo-cli %1 --help lists the options)\n").arg(cmd->name);
    if (!p.parse(QStringList{kProgram} + rest.mid(words))) {
        err << parseProblem(p) << hint;
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        out << helpText(*cmd);
        return 0;
    }
    // A positional word is allowed only for takesWord commands, and then only one; the last extra
    // word is the one named.
    if (p.positionalArguments().size() > (cmd->takesWord ? 1 : 0)) {
        err << "unexpected argument: " << p.positionalArguments().constLast() << hint;
        return 2;
    }
    // The command's parser also knows --program-dir, so it may follow the command, and there it
    // wins over one given before the command.
    const QString dir = p.isSet(QStringLiteral("program-dir")) ? p.value(QStringLiteral("program-dir"))
                                                               : top.value(QStringLiteral("program-dir"));
    if (!dir.isEmpty())
        App::setAppPath(dir);
    // If lock timeouts rose and the status is not a usage error, the run met a locked database.
    // The message is printed here only when no job already stopped on the lock (lockStops
    // unchanged). The status then becomes 3 without any new commit, 1 otherwise.
    const quint64 commits = App::Database::commitCount();
    const quint64 lockTimeouts = App::Database::lockTimeoutCount();
    const quint64 lockStops = App::Job::lockStops();
    int status = cmd->run(p, out, err);
    if (App::Database::lockTimeoutCount() != lockTimeouts && status != 2) {
        // Another program held the database: never "all done", and 3 when nothing got written.
        if (App::Job::lockStops() == lockStops)
            err << App::databaseLockedMessage() << '\n';
        status = App::Database::commitCount() == commits ? 3 : 1;
    }
    return status;
}

bool openProgramDatabase(QTextStream &err)
{
    const App::StartupResult start = App::startCore(false);
    if (!start.ok)
        for (const QString &m : start.messages)
            err << m << '\n';
    return start.ok;
}

bool intValue(const QCommandLineParser &p, const QString &name, int *value, QTextStream &err)
{
    bool ok = false;
    const int n = p.value(name).toInt(&ok);
    if (!ok) {
        err << "--" << name << " needs a number\n";
        return false;
    }
    *value = n;
    return true;
}

bool rowIds(const QCommandLineParser &p, std::optional<QSet<qint64>> *ids, QTextStream &err)
{
    if (!p.isSet(QStringLiteral("ids")))
        return true;
    ids->emplace();
    // Empty parts are skipped and each part is trimmed, so "1, 2,,2" gives {1, 2}. A flag whose
    // value has no parts leaves an empty set, which differs from leaving ids unset.
    for (const QString &s : p.value(QStringLiteral("ids")).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        (*ids)->insert(s.trimmed().toLongLong(&ok));
        if (!ok) {
            err << "not a row id: " << s << '\n';
            return false;
        }
    }
    return true;
}

} // namespace Cli
