// One window per program folder: the second asks the first to come forward and
// leaves; once the first is gone the folder is free again.
#include "app/ui/SingleWindow.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleWindow, ASecondWindowOnTheSameFolderRaisesTheFirstAndLeaves)
{
    QTemporaryDir folder, other;
    auto first = std::make_unique<App::SingleWindow>(folder.path());
    ASSERT_TRUE(first->acquire());
    QSignalSpy raised(first.get(), &App::SingleWindow::raiseRequested);

    App::SingleWindow second(folder.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_TRUE(App::SingleWindow::alreadyOpenMessage(folder.path()).startsWith(QStringLiteral("本软件已经打开了")));

    // Another folder is another program.
    App::SingleWindow elsewhere(other.path());
    EXPECT_TRUE(elsewhere.acquire());

    first.reset();
    App::SingleWindow third(folder.path());
    EXPECT_TRUE(third.acquire());
}
