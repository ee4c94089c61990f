#pragma once
// The item database schema in one place: the base tables, the numbered
// migrations run at every start, and the making of a fresh file (build tool and
// tests only; the program never creates a database).
#include "app/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace App {

namespace Schema {

// A migration that could not be run; what() is the message for the user.
class UpgradeError : public DbError {
public:
    using DbError::DbError;
};

// CREATE statements of the tables as an older release shipped them (without
// the columns that the upgrade list adds), plus the indexes.
const QStringList &baseStatements();

// The upgrade list, in order. Jet's MEMO is written TEXT: SQLite would give a
// column declared MEMO numeric affinity and turn a merchant code "00123" into 123.
const QStringList &upgradeStatements();

// Every table the program reads.
const QStringList &tableNames();

// The numbered migrations: entry n (from 1) brings a file to `PRAGMA
// user_version` n. The upgrade list comes first; a new migration is one more
// line at the end of the list in Schema.cpp.
const QStringList &migrations();

// The item list's index: a shop's rows in id order with what the list shows,
// so a large shop lists without reading its rows. Besides the shown columns it
// holds whether `properties` and `propertiesStr` hold more than blanks
// (spaces and control characters 9 to 13; NULL is blank), built with
// notBlank(). SQLite takes such a value from the index only when the query
// spells the very expression the index was built on, so the list's query uses
// notBlank() too; files carry indexes built with it, so it never changes.
inline constexpr char kListIndex[] = "ItemInfo_List";
QString notBlank(const QString &column);

// Runs the migrations a file has not had yet, each in its own transaction with
// its number. A migration may find its work already done (the column exists) or
// its table absent (property tables an old file lacks); SQLite keeps declared
// types, so the Jet "Alter COLUMN" statements have nothing to do. Any other
// failure (read-only or full disk, damaged file) throws UpgradeError with
// upgradeFailedMessage() and leaves that migration undone. Does nothing when
// `db` is not open. Returns how many statements took effect.
// `progress` (when given) hears what is being done and the seconds since the
// start, about ten times a second while a long step runs (a backup, an index
// over a million rows).
using Progress = std::function<void(const QString &what, int seconds)>;
int UpgradeSchema(Database &db, const Progress &progress = {});
// "数据库升级失败：" + the engine's message + what to check.
QString upgradeFailedMessage(const QString &error);

// The page size of new files. An item row of 4 to 8 KB (a 3 KB description
// and the rest) is more than half of an 8 KB page: each such row takes a page
// of its own and the file grows to about twice the bytes it stores. A 32 KB
// page holds seven of them.
inline constexpr int kPageSize = 32768;

// Rebuilding an older file with kPageSize pages (SQLite's VACUUM).
struct PageSizeChange {
    enum class Outcome { NotNeeded, Done, ShortOfSpace, Busy, Failed };
    Outcome outcome = Outcome::NotNeeded;
    QString message;        // for the user: ShortOfSpace, Busy and Failed
    qint64 fileBytes = 0;   // before
    qint64 neededBytes = 0; // free space the rebuild needs on the file's disk
    double seconds = 0;
};
// Rebuilds the file at `db` with kPageSize pages when its pages are smaller.
// Checks first that the disk holds the rebuilt copy and the journal (else
// ShortOfSpace, nothing done); needs the only connection to the file (else
// Busy, nothing done; the next start tries again). All or nothing: an
// interruption leaves the old file, which SQLite restores from the journal
// at the next opening.
// The file is in WAL mode again afterwards, unless another program opened it in
// rollback mode meanwhile: then it stays so until the next opening.
// `freeBytes` tells the free space of a folder's disk (default: the disk's own figure).
using FreeBytes = std::function<qint64(const QString &folder)>;
PageSizeChange enlargePages(Database &db, const Progress &progress = {}, const FreeBytes &freeBytes = {});
// Switches the file at `db` to WAL; false, never an exception, when another
// connection in rollback mode keeps it from switching within the busy wait.
bool backToWal(Database &db);
// Where SQLite writes the rebuilt copy: SQLITE_TMPDIR, TMPDIR, /var/tmp,
// /usr/tmp, /tmp, the first that is a writable folder.
QString sqliteTempFolder();
// "磁盘空间不足……" with both sizes in MB.
QString shortOfSpaceMessage(qint64 needed, qint64 available, const QString &folder);

// Creates a new database file at `path` (must not exist) holding every table
// with every column: the base tables, then the upgrade list. For the build's
// karvelo-mkdb and tests.
bool createDatabaseFile(const QString &path, QString *error = nullptr);
// Creates the older layout (base tables only) at `path`; for upgrade tests.
bool createBaseDatabaseFile(const QString &path, QString *error = nullptr);

// The item tables (ShopInfo, ItemInfo) a file lacks, read without writing to
// it; empty when both are there or the file cannot be read as a database (the
// opening then says why). A file without them is not the program's and is
// never switched to WAL nor upgraded.
QStringList missingItemTables(const QString &path);

} // namespace Schema
} // namespace App
