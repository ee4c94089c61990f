/*
 * Runs SQLite's integrity check and, only when it reports the single line "ok", looks for ItemInfo
 * rows whose non-empty ShopID matches no ShopInfo row. When the ItemPicMissing table exists, it
 * also looks for missing-picture records whose ItemRowID matches no ItemInfo id. Each finding
 * comes back as one text line in a DatabaseCheckResult, ordered by row id.
 */
#include "app/DatabaseCheck.h"

#include "app/Database.h"

namespace App {

DatabaseCheckResult checkDatabase(Database &db)
{
    DatabaseCheckResult r;
    {
        Query q(db, QStringLiteral("PRAGMA integrity_check"));
        while (q.next())
            r.integrity << q.text(0);
    }
    r.intact = r.integrity == QStringList{QStringLiteral("ok")};
    if (!r.intact)
        return r;   // the tables themselves cannot be trusted
    // A NULL or empty ShopID is an item of no shop, which the program allows.
    Query items(db, QStringLiteral("SELECT i.id, i.ShopID FROM ItemInfo i WHERE ifnull(i.ShopID,'')<>'' "
                                   "AND NOT EXISTS (SELECT 1 FROM ShopInfo s WHERE s.ShopID=i.ShopID) ORDER BY i.id"));
    while (items.next())
        r.orphanItems << QStringLiteral("id %1 ShopID %2").arg(items.text(0), items.text(1));
    // The table is optional, so a file without it passes this check.
    if (db.hasTable(QStringLiteral("ItemPicMissing"))) {
        Query missing(db, QStringLiteral("SELECT m.PicPath, m.ItemRowID FROM ItemPicMissing m WHERE NOT EXISTS "
                                         "(SELECT 1 FROM ItemInfo i WHERE i.id=m.ItemRowID) ORDER BY m.ItemRowID"));
        while (missing.next())
            r.orphanMissing << QStringLiteral("%1 (row %2)").arg(missing.text(0), missing.text(1));
    }
    return r;
}

} // namespace App
