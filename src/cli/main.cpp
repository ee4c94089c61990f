// karvelo-cli: the same jobs as the windows, headless, with the same log lines.
#include "cli/Cli.h"
#include "app/AppPath.h"
#include "app/PicturePool.h"
#include "download/registry/Marketplaces.h"
#include "web/Accounts.h"
#include "web/engine/EngineSetup.h"
#include "web/HostGate.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    // Pictures, fonts and the offscreen browser need a GUI application, never a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Cli::installMessageFilter();
    Web::prepareBrowserEngine();
    QGuiApplication app(argc, argv);
    const Web::ProcessHostGate hostGate;
    const Web::ProcessAccounts accounts(Download::accountService());
    App::PicturePool pictures;
    App::setAppPath(QCoreApplication::applicationDirPath());
    QTextStream out(stdout);
    QTextStream err(stderr);
    return Cli::run(app.arguments().mid(1), out, err);
}
