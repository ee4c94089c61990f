#pragma once
// Consistent copies of the item database, made by SQLite itself (VACUUM INTO
// reads one snapshot, so a window or karvelo-cli writing meanwhile never
// makes the copy inconsistent, and no descriptor of ours touches the live file).
#include <QString>

namespace App {

class Database;

// Room a copy of `db` needs on disk, in bytes (its used pages).
qint64 copySize(Database &db);

// Writes a copy of `db` to `target` (under a temporary name beside it, renamed
// when whole, so an existing file there is replaced only by a whole copy).
// False with a message in the seller's words when the disk lacks the room or
// the copy fails; nothing is left under the target's name then.
bool copyDatabase(Database &db, const QString &target, QString *error);

// Before a migration changes the file: "<file>.bak-<version>" beside it, the
// newest two of them kept. Returns the copy's path, or "" with `error` set.
QString backupBeforeUpgrade(Database &db, int version, QString *error);

} // namespace App
