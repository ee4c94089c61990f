// karvelo-cli: the same jobs as the windows, headless, with the same log lines.
#include "CliCommand.h"
#include "app/AppPath.h"
#include "app/Startup.h"
#include "web/engine/EngineSetup.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

namespace Cli {

static QList<Command> &registry()
{
    static QList<Command> list;
    return list;
}

void registerCommand(const Command &cmd) { registry().append(cmd); }
const QList<Command> &commands() { return registry(); }

bool openProgramDatabase()
{
    const App::StartupResult start = App::startCore(false);
    if (!start.ok) {
        QTextStream err(stderr);
        for (const QString &m : start.messages)
            err << m << '\n';
    }
    return start.ok;
}

} // namespace Cli

static int usage()
{
    QTextStream err(stderr);
    err << "usage: karvelo-cli [--program-dir DIR] COMMAND [options]\n\ncommands:\n";
    for (const auto &c : Cli::commands())
        err << "  " << c.name.leftJustified(10) << ' ' << c.summary << '\n';
    return 2;
}

int main(int argc, char **argv)
{
    // Pictures, fonts and the offscreen browser need a GUI application, never a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Web::prepareBrowserEngine();
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString programDir;
    for (int i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--program-dir") && i + 1 < args.size()) {
            programDir = args[i + 1];
            args.remove(i, 2);
        } else if (args[i].startsWith(QLatin1String("--program-dir="))) {
            programDir = args[i].mid(14);
            args.remove(i);
        } else {
            ++i;
        }
    }
    App::setAppPath(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);

    if (args.isEmpty() || args[0] == QLatin1String("help") || args[0] == QLatin1String("--help"))
        return usage();
    for (const auto &c : Cli::commands())
        if (c.name == args[0])
            return c.run(args.mid(1));
    QTextStream(stderr) << "unknown command: " << args[0] << '\n';
    return usage();
}
