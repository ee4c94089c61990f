// The field lists the build lays out in the program folder.
#include "app/AppPath.h"
#include "export/FieldLists.h"
#include "export/TaobaoPackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Export;

namespace {

// An empty array stands for a file that cannot be read.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FieldLists, TheBuildLaysOutBothListsInTheProgramFolder)
{
    // The build puts the program folder next to the test binary's folder. setAppPath must come
    // before hasSwitchFile.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../program");
    App::setAppPath(program);
    for (const char *name : {kPackageFieldFile, kClassicFieldFile})
        EXPECT_TRUE(App::hasSwitchFile(QString::fromLatin1(name))) << name;
    // The files on disk must equal the lists in UTF-8, byte for byte.
    EXPECT_EQ(readAll(program + QStringLiteral("/csvField.dat")), packageFieldList().toUtf8());
    EXPECT_EQ(readAll(program + QStringLiteral("/ppCsvField.dat")), classicFieldList().toUtf8());
}

TEST(FieldLists, OneFieldALineInUtf8)
{
    // The package list pairs the two header lines of the package, column by column.
    const QStringList header = TaobaoPackage::headerText().split(u'\n');
    ASSERT_EQ(header.size(), 3);
    const QStringList english = header[1].split(u'\t'), chinese = header[2].split(u'\t');
    QStringList package = packageFieldList().split(u'\n');
    ASSERT_EQ(package.takeLast(), QString());   // every line ends with a line feed
    ASSERT_EQ(package.size(), TaobaoPackage::ColumnCount);
    for (int i = 0; i < TaobaoPackage::ColumnCount; ++i)
        EXPECT_EQ(package[i], english[i] + u'\t' + chinese[i]) << i;

    QStringList classic = classicFieldList().split(u'\n');
    ASSERT_EQ(classic.takeLast(), QString());
    ASSERT_EQ(classic.size(), TaobaoPackage::ColumnCount);
    EXPECT_EQ(classic.first(), QStringLiteral("宝贝名称"));
    EXPECT_EQ(classic[35], QStringLiteral("新图片"));
    EXPECT_EQ(classic.last(), QStringLiteral("邮费模版ID"));

    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(writeFieldLists(dir.path(), &error)) << error.toStdString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder reports any invalid UTF-8 through hasError.
    const QString back = utf8.decode(readAll(dir.filePath(QStringLiteral("ppCsvField.dat"))));
    EXPECT_FALSE(utf8.hasError());
    EXPECT_EQ(back, classicFieldList());
}

TEST(FieldLists, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    // A plain file where a folder is expected, so nothing can be created below it.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(writeFieldLists(notAFolder + QStringLiteral("/program"), &error));
    EXPECT_FALSE(error.isEmpty());
}
