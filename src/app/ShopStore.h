#pragma once
// The one owner of the `ShopInfo` statements: making, listing, renaming and
// deleting shops. Deleting a shop takes its item rows along (through
// ItemStore) in the same transaction. One store per connection; making one
// costs nothing.
//
//   App::ShopStore shops(App::db());
//   const App::TShop s = shops.create(newShop);
//   shops.rename(s.ShopID, QStringLiteral("新名字"));
#include "app/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace App {

class Database;

class ShopStore {
public:
    explicit ShopStore(Database &db);

    // Appends the `ShopInfo` row (ItemCount 0, CreateTime now) and creates
    // data\<ShopID>\ (and Log\<ShopID>\) under the program folder. Returns the
    // record as the tree would show it. Throws DbError.
    TShop create(const NewShop &shop, const QDateTime &now = QDateTime::currentDateTime());

    // Every shop in ascending id with its item count.
    QList<TShop> list();
    // One shop by key, ItemCount 0 (as the export builds it).
    std::optional<TShop> find(const QString &shopId);
    // The key of the shop row with this id; empty when there is none.
    QString shopIdOfRow(qint64 rowId);
    // One shop by its key or, failing that, its row id (as the commands take it).
    std::optional<TShop> findByKeyOrRow(const QString &key);

    // Sets columns of the shop row with this id (names matched without regard to case).
    void update(qint64 rowId, const QVariantMap &changes);
    void rename(const QString &shopId, const QString &name);
    // The shop row and every item row of it, in one transaction. A blank key
    // also takes the rows that have none.
    void remove(const QString &shopId);

private:
    Database &m_db;
};

} // namespace App
