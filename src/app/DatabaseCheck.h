#pragma once
// The checks of `karvelo-cli check`: SQLite's own integrity check, then the
// program's consistency rules between its tables.
#include <QString>
#include <QStringList>

namespace App {

class Database;

struct DatabaseCheckResult {
    bool intact = false;        // PRAGMA integrity_check said "ok"
    QStringList integrity;      // what it said otherwise
    QStringList orphanItems;    // "id <row> ShopID <id>": a non-empty ShopID naming no shop
    QStringList orphanMissing;  // "<picture> (row <id>)": a missing-picture record without its row
};

DatabaseCheckResult checkDatabase(Database &db);

} // namespace App
