/*
 * Checks that app paths are built from backslash-separated parts under the program folder, and
 * that lookups find a file whatever the letter case of its name.
 */
#include "app/AppPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppPath, JoinsBackslashPathsAndFindsFilesRegardlessOfCase)
{
    QTemporaryDir dir;
    App::setAppPath(dir.path());
    // AppPath ends with "/", so appending a relative path needs no separator.
    EXPECT_TRUE(App::AppPath().endsWith('/'));
    EXPECT_EQ(App::appFile("data\\2024\\a.jpg"), App::AppPath() + "data/2024/a.jpg");

    QDir(dir.path()).mkpath("Config");
    QFile f(dir.path() + "/Config/Login.TXT");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The lookup returns the name as it is on disk, not as it was asked for.
    EXPECT_EQ(App::findAppFile("config\\login.txt"), dir.path() + "/Config/Login.TXT");
    EXPECT_TRUE(App::hasSwitchFile("CONFIG/login.txt"));
    EXPECT_FALSE(App::hasSwitchFile("isbn.txt"));
}
