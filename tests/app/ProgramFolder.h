/*
 * Each test builds one ProgramFolder first. Its constructor points AppPath, and optionally the
 * program database, at a new temporary folder, and `write` and `read` then work on files inside
 * it.
 */
#pragma once
// A throw-away program folder for the app tests: a temporary folder set as
// AppPath, optionally holding a copy of the build's fresh qzData.dat.
#include "app/AppPath.h"
#include "app/Database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ProgramFolder {
public:
    explicit ProgramFolder(bool withDatabase = true)
    {
        // AppPath is set before the copy, so the copy and every later app lookup use this folder.
        App::setAppPath(m_dir.path());
        if (withDatabase) {
            // EXPECT rather than ASSERT, because a constructor cannot return early on failure.
            EXPECT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), file(QStringLiteral("qzData.dat"))));
            // Points App::db() at this copy; a later ProgramFolder re-points it.
            App::Database::setProgramFile(file(QStringLiteral("qzData.dat")));
        }
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    bool exists(const QString &name) const { return QFileInfo::exists(file(name)); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        // Creates any missing subfolders first, for names like "Config/x.TXT".
        QDir(m_dir.path()).mkpath(QFileInfo(file(name)).path());
        QFile f(file(name));
        // ASSERT inside this void helper only leaves the helper; the calling test continues after
        // a failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        // A missing or unreadable file reads as an empty byte array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // QTemporaryDir removes the folder and everything in it when the ProgramFolder is destroyed.
    QTemporaryDir m_dir;
};
