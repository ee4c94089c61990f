/*
 * Keeps the ShopInfo rows of a Database it holds by reference, so the Database must outlive the
 * store. create gives each new shop a ShopID that no other row uses and makes its folders. list
 * adds item counts taken from ItemInfo. Lookups work by ShopID or by row id. remove deletes a
 * shop's rows and its items together.
 */
#include "app/ShopStore.h"

#include "app/Database.h"
#include "app/ItemStore.h"

namespace App {

ShopStore::ShopStore(Database &db) : m_db(db) {}

TShop ShopStore::create(const NewShop &shop, const QDateTime &now)
{
    // The id is a time stamp; two shops made within one tick (a fast batch, or another
    // program on the same folder) would share it and mix their items. Take the next
    // free tick instead, under the write lock so no other writer takes it meanwhile.
    Transaction tx(m_db);
    // One step of the probe: 1 ms for millisecond ids, else one second. For example, a
    // second-based id for 10:00:00 that is taken is retried as 10:00:01.
    const qint64 tick = shop.idForm == ShopIdForm::WithMilliseconds ? 1 : 1000;
    QString shopId = newShopId(shop.idForm, now);
    for (QDateTime t = now;
         m_db.scalar(QStringLiteral("SELECT 1 FROM ShopInfo WHERE ShopID = ?"), {shopId}).isValid();) {
        t = t.addMSecs(tick);
        shopId = newShopId(shop.idForm, t);
    }
    // CreateTime keeps `now` even when the id was moved forward. ItemPicSep is left out of the
    // insert when not given.
    QVariantMap v;
    v.insert(QStringLiteral("ShopID"), shopId);
    v.insert(QStringLiteral("ServerShopID"), shop.ServerShopID);
    v.insert(QStringLiteral("ShopName"), shop.ShopName);
    v.insert(QStringLiteral("ShopURL"), shop.ShopURL);
    v.insert(QStringLiteral("ShopClass"), shop.ShopClass);
    v.insert(QStringLiteral("ShopType"), shop.ShopType);
    v.insert(QStringLiteral("IMUrl"), shop.IMUrl);
    v.insert(QStringLiteral("ItemCount"), 0);
    v.insert(QStringLiteral("CreateTime"), now);
    if (shop.ItemPicSep)
        v.insert(QStringLiteral("ItemPicSep"), *shop.ItemPicSep);

    // The returned shop is built from the inputs, not re-read. ItemCount is not set here, and
    // DownloadTime takes `now`.
    TShop s;
    s.id = appendRow(m_db, QString::fromLatin1(kShopInfo), v);
    tx.commit();
    s.ShopID = v.value(QStringLiteral("ShopID")).toString();
    s.ShopType = shop.ShopType;
    s.ShopType2 = platformCode(shop.ShopType);
    s.ShopName = shop.ShopName;
    s.ShopIM = shop.IMUrl;
    s.ShopClass = shop.ShopClass;
    s.DownloadTime = now;
    s.ShopURL = shop.ShopURL;
    // True only when ItemPicSep was given and equals 1.
    s.ItemPicSep = shop.ItemPicSep.value_or(0) == 1;

    // The folders are made only after the row is committed.
    ensureShopDataDir(s.ShopID);
    if (shop.createLogFolder)
        ensureShopLogDir(s.ShopID);
    return s;
}

QList<TShop> ShopStore::list()
{
    // One grouped count instead of a count per shop; the numbers are the same.
    QHash<QString, int> counts;
    {
        // A shop with no items has no group here, so counts.value gives it 0.
        Query q(m_db, QStringLiteral("SELECT ShopID, count(id) AS ItemCount FROM ItemInfo GROUP BY ShopID"));
        while (q.next())
            counts.insert(q.text(0), q.toInt(QStringLiteral("ItemCount")));
    }
    QList<TShop> list;
    Query q(m_db, QStringLiteral("SELECT * FROM ShopInfo ORDER BY id ASC"));
    while (q.next()) {
        TShop s = TShop::fromRow(q);
        s.ItemCount = counts.value(s.ShopID);
        list << s;
    }
    return list;
}

std::optional<TShop> ShopStore::find(const QString &shopId)
{
    // When several rows share the ShopID, the lowest row id wins.
    Query q(m_db, QStringLiteral("SELECT * FROM ShopInfo WHERE ShopID=? ORDER BY id ASC"), {shopId});
    if (!q.next())
        return std::nullopt;
    return TShop::fromRow(q);
}

QString ShopStore::shopIdOfRow(qint64 rowId)
{
    return m_db.scalar(QStringLiteral("SELECT ShopID FROM ShopInfo WHERE id=?"), {rowId}).toString();
}

std::optional<TShop> ShopStore::findByKeyOrRow(const QString &key)
{
    if (auto shop = find(key))
        return shop;
    // A key that is not a ShopID is tried as a row id. For example, "42" finds row 42's ShopID,
    // which is then looked up again.
    bool ok = false;
    const qint64 rowId = key.toLongLong(&ok);
    const QString shopId = ok ? shopIdOfRow(rowId) : QString();
    return shopId.isEmpty() ? std::nullopt : find(shopId);
}

void ShopStore::update(qint64 rowId, const QVariantMap &changes)
{
    updateRow(m_db, QString::fromLatin1(kShopInfo), rowId, changes);
}

void ShopStore::rename(const QString &shopId, const QString &name)
{
    // Renames every row with that ShopID, outside any transaction.
    m_db.exec(QStringLiteral("UPDATE ShopInfo SET ShopName=? WHERE ShopID=?"), {name, shopId});
}

void ShopStore::remove(const QString &shopId)
{
    Transaction t(m_db);
    // A blank or whitespace-only id also deletes rows whose ShopID is NULL.
    if (shopId.trimmed().isEmpty())
        m_db.exec(QStringLiteral("DELETE FROM ShopInfo WHERE ShopID=? OR ShopID IS NULL"), {shopId});
    else
        m_db.exec(QStringLiteral("DELETE FROM ShopInfo WHERE ShopID=?"), {shopId});
    // The items are deleted in the same transaction, so the shop and its items go together or
    // neither does.
    ItemStore(m_db).removeShopItems(shopId);
    t.commit();
}

} // namespace App
