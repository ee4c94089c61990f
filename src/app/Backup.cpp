#include "app/Backup.h"

#include "app/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <cstdio>

namespace App {

namespace {

QString megabytes(qint64 bytes)
{
    // Binary megabytes with one decimal: 1,572,864 bytes gives "1.5 MB".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

qint64 copySize(Database &db)
{
    const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    const qint64 unused = db.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
    const qint64 pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    // Used pages times page size: 1,000 pages with 100 on the free list at 4,096 bytes each gives
    // 3,686,400 bytes. The clamp keeps an odd reading from going negative.
    return qMax<qint64>(0, pages - unused) * pageSize;
}

bool copyDatabase(Database &db, const QString &target, QString *error)
{
    const QFileInfo to(target);
    const QString folder = to.absolutePath();
    // The temporary copy is hidden beside the target, on the same disk, so the rename is a move
    // within one folder: "/d/items.db" gets "/d/.items.db.part".
    const QString temp = folder + QStringLiteral("/.") + to.fileName() + QStringLiteral(".part");
    try {
        // Some room beyond the pages themselves for the file system's own blocks.
        const qint64 need = copySize(db) + 1024 * 1024;
        const QStorageInfo disk(folder);
        // A folder whose disk cannot be queried skips the room check and lets the copy itself fail
        // if it must.
        if (disk.isValid() && disk.bytesAvailable() < need) {
            *error = QStringLiteral("磁盘空间不足：复制数据库需要约 %1 可用空间，%2 所在的磁盘只有 %3。请清理磁盘后再试。")
                         .arg(megabytes(need), QDir::toNativeSeparators(folder), megabytes(disk.bytesAvailable()));
            return false;
        }
        QFile::remove(temp);   // a part left by a killed copy; never the database
        // VACUUM INTO refuses a target that already holds data, which is why any old part file is
        // removed first.
        db.exec(QStringLiteral("VACUUM INTO ?"), {temp});
    } catch (const DbError &e) {
        QFile::remove(temp);
        *error = QStringLiteral("复制数据库失败：") + e.message();
        return false;
    }
    // rename() replaces an existing copy in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        *error = QStringLiteral("复制数据库失败：无法写入 ") + QDir::toNativeSeparators(to.absoluteFilePath());
        return false;
    }
    return true;
}

QString backupBeforeUpgrade(Database &db, int version, QString *error)
{
    const QFileInfo file(db.fileName());
    // Versions are appended to the full file name: "items.db" at version 7 gives "items.db.bak-7".
    const QString target = file.absoluteFilePath() + QStringLiteral(".bak-%1").arg(version);
    if (!copyDatabase(db, target, error))
        return {};
    // Keep the newest two: older ones only fill the disk.
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(file.fileName())
                                  + QStringLiteral("\\.bak-(\\d+)$"));
    QList<std::pair<int, QString>> copies;
    const QDir dir = file.absoluteDir();
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden)) {
        const auto m = name.match(entry);
        if (m.hasMatch())
            copies.append({m.captured(1).toInt(), entry});
    }
    // Sorted by version number, newest first, so bak-10 ranks above bak-9 even though it sorts
    // below it as text.
    std::sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (qsizetype i = 2; i < copies.size(); ++i)
        if (copies[i].second != QFileInfo(target).fileName())
            QFile::remove(dir.filePath(copies[i].second));
    return target;
}

} // namespace App
