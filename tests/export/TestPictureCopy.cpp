/*
 * Checks that copyPictureFile reports Created for a new target and Replaced when it overwrites
 * one, and that the copied file is readable by others. A missing source or a folder occupying the
 * target name must give Failed and leave existing files unchanged. Afterwards no extra file may be
 * left in the folder.
 */
#include "export/PictureCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT inside a void helper only returns from the helper, so the test itself keeps running after
// a failed open.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened, so a comparison with a missing file
    // fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PictureCopy, CreatesReplacesOrFailsLeavingNoPartFile)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jpg"));
    const QString target = dir.filePath(QStringLiteral("out/a.tbi"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const QByteArray picture(70000, 'p');
    write(source, picture);

    EXPECT_EQ(Export::copyPictureFile(source, target), Export::CopyResult::Created);
    EXPECT_EQ(read(target), picture);
    EXPECT_EQ(QFileInfo(target).permissions() & QFile::ReadOther, QFile::ReadOther);

    write(source, "newer");
    EXPECT_EQ(Export::copyPictureFile(source, target), Export::CopyResult::Replaced);
    EXPECT_EQ(read(target), "newer");

    // No source: neither a new file nor a change to an old one.
    EXPECT_EQ(Export::copyPictureFile(dir.filePath(QStringLiteral("gone.jpg")), dir.filePath(QStringLiteral("out/b.tbi"))),
              Export::CopyResult::Failed);
    EXPECT_EQ(Export::copyPictureFile(dir.filePath(QStringLiteral("gone.jpg")), target), Export::CopyResult::Failed);
    EXPECT_EQ(read(target), "newer");
    // A folder in the way of a new file's name: refused, nothing left behind.
    QDir().mkpath(dir.filePath(QStringLiteral("out/c.tbi")));
    EXPECT_EQ(Export::copyPictureFile(source, dir.filePath(QStringLiteral("out/c.tbi"))), Export::CopyResult::Failed);
    // The listing includes hidden files, so any partly written file left by a failed copy would
    // show up.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("a.tbi"), QStringLiteral("c.tbi")}));
}
