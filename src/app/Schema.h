#pragma once
// The item database schema in one place: the base tables, the upgrade list run
// at every start, and the making of a fresh file (build tool and tests only; the
// program never creates a database).
#include <QString>
#include <QStringList>

namespace App {

class Database;

namespace Schema {

// CREATE statements of the tables as an older release shipped them (without
// the columns that the upgrade list adds), plus the indexes.
const QStringList &baseStatements();

// The upgrade list, in order. Jet's MEMO is written TEXT: SQLite would give a
// column declared MEMO numeric affinity and turn a merchant code "00123" into 123.
const QStringList &upgradeStatements();

// Every table the program reads.
const QStringList &tableNames();

// Runs the upgrade list on `db`: each non-blank statement trimmed, each failure
// ignored. Does nothing when `db` is not open. Returns how many statements took effect.
int UpgradeSchema(Database &db);

// Creates a new database file at `path` (must not exist) holding every table
// with every column: the base tables, then the upgrade list. For the build's
// karvelo-mkdb and tests.
bool createDatabaseFile(const QString &path, QString *error = nullptr);
// Creates the older layout (base tables only) at `path`; for upgrade tests.
bool createBaseDatabaseFile(const QString &path, QString *error = nullptr);

} // namespace Schema
} // namespace App
