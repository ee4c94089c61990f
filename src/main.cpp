// Karvelo desktop program.
#include "app/AppPath.h"
#include "app/Background.h"
#include "app/PicturePool.h"
#include "app/Prompt.h"
#include "window/DialogPlaces.h"
#include "window/FmMain.h"
#include "app/ui/SingleWindow.h"
#include "app/ui/WidgetPrompt.h"
#include "download/registry/Marketplaces.h"
#include "web/Accounts.h"
#include "web/NetSettings.h"
#include "web/engine/EngineNet.h"
#include "web/engine/EngineSetup.h"
#include "web/HostGate.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char **argv)
{
    Web::prepareBrowserEngine();
    QApplication app(argc, argv);

    // Every file name joins the program folder, never the working directory.
    App::setAppPath(QCoreApplication::applicationDirPath());
    // The proxy before any page: the description preview loads pictures
    // without a browser of its own. (Each browser installs it again, and says
    // so when it cannot follow it.)
    Web::initNetSettings();
    Web::applyEngineProxy(Web::netSettings());

    // Chinese button texts on message and input boxes.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    App::WidgetPrompt prompt;
    App::PromptGuard promptGuard(&prompt);

    // A second window on the same folder leaves before touching the database.
    App::SingleWindow single(App::AppPath());
    if (!single.acquire()) {
        App::showMessage(App::SingleWindow::alreadyOpenMessage(App::AppPath()));
        return 0;
    }

    // Declared before the window: the window's jobs end before the pool and
    // the host gate do.
    const Web::ProcessHostGate hostGate;
    const Web::ProcessAccounts accounts(Download::accountService());
    App::PicturePool pictures;
    App::Background background;   // a notice or page read still out is stopped at quitting
    Window::TFmMain window;
    prompt.setParent(&window);
    QObject::connect(&single, &App::SingleWindow::raiseRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    // Every dialog opens where the seller left it.
    Window::DialogPlaces dialogPlaces;
    app.installEventFilter(&dialogPlaces);
    // The first-run notice sends the seller to the help page: open it for him.
    QObject::connect(&window, &Window::TFmMain::helpRequested, &window, &Window::TFmMain::openHelp);
    window.FormCreate();
    window.show();
    return app.exec();
}
