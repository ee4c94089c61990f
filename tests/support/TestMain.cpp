// Shared main of every test executable: a real (offscreen) application object so
// models, pictures, fonts and the browser engine behave as in the program.
#include "app/Background.h"
#include "app/PicturePool.h"
#include "web/HostGate.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Every test starts at a host gate of its own, as a fresh program would: no
// request of an earlier test spaces the first requests of the next.
class FreshHostGate : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        Web::HostGate::install(std::make_shared<Web::HostGate>());
    }
    void OnTestProgramEnd(const ::testing::UnitTest &) override { Web::HostGate::install(nullptr); }
};

} // namespace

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
    App::Background background;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHostGate);
    return RUN_ALL_TESTS();
}
