// What a file is, before a connection is kept on it.
#include "app/Database.h"
#include "app/DatabaseInternal.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace App {

namespace DbInternal {

// Only stat() here: a descriptor of ours opened and closed on a live
// database would drop every SQLite lock this process holds on it.
bool plainFile(const QString &path, QString *error)
{
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) {
        *error = QStringLiteral("unable to open database file");
        return false;
    }
    // An empty file would silently become a new database: refuse it.
    if (fi.size() == 0) {
        *error = QStringLiteral("file is not a database");
        return false;
    }
    return true;
}

} // namespace DbInternal

Database::Probe Database::probe(const QString &path, QString *error)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return Probe::Missing;
    if (fi.isFile() && fi.size() == 0)
        return Probe::Empty;
    sqlite3 *h = nullptr;
    // Read-write, though it only reads: a read-only connection to a WAL file
    // would leave a -wal and -shm behind beside a file that is not usable.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(h, DbInternal::onBusy, nullptr);
        rc = sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (error)
        *error = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
    sqlite3_close_v2(h);
    switch (rc & 0xff) {
    case SQLITE_OK:
        if (error)
            error->clear();
        return Probe::Ok;
    case SQLITE_NOTADB:
        return Probe::NotADatabase;
    case SQLITE_CORRUPT:
        return Probe::Damaged;
    default:
        return Probe::Unreadable;
    }
}

} // namespace App
