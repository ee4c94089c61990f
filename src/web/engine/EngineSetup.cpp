/*
 * Runs before the application object exists; a QTWEBENGINE_DISABLE_SANDBOX value the user already
 * set is left untouched.
 */
#include "web/engine/EngineSetup.h"

#include <QCoreApplication>
#include <unistd.h>

namespace Web {

void prepareBrowserEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace Web
