// Shared main of every test executable: a real (offscreen) application object so
// models, pictures, fonts and the browser engine behave as in the program.
#include "app/PicturePool.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The browser engine needs shared GL contexts set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The program's picture workers, gone before the application object.
    App::PicturePool pictures;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
