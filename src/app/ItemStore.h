#pragma once
// The one owner of the `ItemInfo` statements: every reader and writer of item
// rows (window, list model, savers, export, batch edits, importers) goes
// through here, so the SQL of the item table lives in one place. One store per
// connection, i.e. per thread.
//
//   App::ItemStore store(App::db());
//   for (const QVariantMap &row : store.rows(ids)) ...
//   store.update({{id, {{"title", newTitle}}}});   // one transaction
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace App {

class Database;

// Column name -> new value for one item row (names matched without regard to case).
using ItemChanges = QVariantMap;

class ItemStore {
public:
    explicit ItemStore(Database &db);

    Database &database() const { return m_db; }

    // Appends one row; returns its id. Throws DbError.
    qint64 append(const QVariantMap &values);

    // Whole rows (or only `columns`) of these ids, in ascending id; ids that do
    // not exist are left out.
    QList<QVariantMap> rows(const QList<qint64> &ids, const QStringList &columns = {});
    // One row; empty map when there is no such id.
    QVariantMap row(qint64 id, const QStringList &columns = {});
    // Ids of a shop's rows, ascending.
    QList<qint64> idsOfShop(const QString &shopId);
    // Calls `visit` for each row of a shop in ascending id without holding them
    // all in memory; `visit` returns false to stop early.
    void forEachOfShop(const QString &shopId, const QStringList &columns,
                       const std::function<bool(const QVariantMap &row)> &visit);

    // Every id's changes in one transaction: all or nothing. Throws DbError
    // (and nothing is changed) when a column is unknown or a write fails.
    void update(const QHash<qint64, ItemChanges> &changes);
    // The same changes for several rows, in one transaction.
    void update(const QList<qint64> &ids, const ItemChanges &changes);

    // Deletes rows, in one transaction; returns how many were deleted.
    int remove(const QList<qint64> &ids);

private:
    Database &m_db;
};

} // namespace App
