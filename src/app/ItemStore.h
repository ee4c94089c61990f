#pragma once
// The one owner of the `ItemInfo` statements: every reader and writer of item
// rows (window, list model, savers, export, batch edits, importers) goes
// through here, so the SQL of the item table lives in one place (the shop
// table's is in ShopStore). One store per connection, i.e. per thread; making
// one costs nothing.
//
//   App::ItemStore store(App::db());
//   for (const QVariantMap &row : store.rows(ids)) ...
//   store.update({{id, {{"title", newTitle}}}});   // one transaction
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace App {

class Database;
class Query;
struct TItem;

// Column name -> new value for one item row (names matched without regard to case).
using ItemChanges = QVariantMap;

class ItemStore {
public:
    explicit ItemStore(Database &db);

    Database &database() const { return m_db; }

    // Appends one row; returns its id. Throws DbError.
    qint64 append(const QVariantMap &values);

    // Appends many rows of the same columns with one prepared statement and
    // no map per row (the package import writes tens of thousands in a row).
    class Appender {
    public:
        // Column names matched to the table without regard to case; an unknown
        // one throws DbError before anything is written.
        Appender(ItemStore &store, const QStringList &columns);
        ~Appender();
        // One value per column, in the columns' order; returns the new row's id.
        qint64 append(const QVariantList &values);
        // The same value by value, texts read where they are (no QString of
        // each); columns not set are NULL. insert() adds the row.
        void setText(qsizetype column, QStringView text);
        void setValue(qsizetype column, const QVariant &value);
        qint64 insert();

    private:
        Database &m_db;
        qsizetype m_columns = 0;
        std::unique_ptr<Query> m_insert;
    };

    // A picture file of a row that is not on disk yet. `path` as the row
    // stores picture paths: relative to the program folder, backslashes.
    struct MissingPicture {
        QString path;
        QString url;
    };
    // Appends the row and records its pictures as missing, in one transaction:
    // a row is never seen without the list of pictures it still lacks.
    qint64 append(const QVariantMap &values, const QList<MissingPicture> &pictures);
    // A picture file is in place: no row misses it any more.
    void pictureLanded(const QString &path);
    // The same for many files, in one transaction.
    void picturesLanded(const QStringList &paths);
    // The pictures a row still lacks, by path.
    QList<MissingPicture> missingPictures(qint64 id);
    // The pictures the rows of a shop still lack, by row and path.
    QList<MissingPicture> missingPicturesOfShop(const QString &shopId);
    // The ItemIDs of a shop's rows, for look-ups while a run goes on.
    QSet<QString> itemIdsOfShop(const QString &shopId);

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

    // The item list of a shop: one entry per row in ascending id.
    QList<TItem> itemsOfShop(const QString &shopId);
    int countOfShop(const QString &shopId);

    // What the main list shows of a row, read from the list's index alone
    // (Schema::kListIndex; a file without it reads the rows) with no map per
    // row: the list of a large shop loads in one pass. The rest of a row (its
    // address, ItemID) is read when a command asks for it.
    struct ListRow {
        qint64 id = 0;
        QString title;
        double price = 0;
        int category = 0;
        int quantity = 0;
        bool hasProperties = false;      // `properties` holds more than blanks
        bool hasPropertiesStr = false;   // `propertiesStr` holds more than blanks
    };
    void forEachListRow(const QString &shopId, const std::function<void(ListRow &&row)> &visit);

    // Every row of the table, newest first, read straight from the statement
    // (for indexes over all stored items); `visit` returns false to stop.
    void forEachNewestFirst(const QStringList &columns, const std::function<bool(const Query &row)> &visit);

    // Reads single rows by id with one prepared statement (the export reads
    // thousands in a row). seek() positions query() on the row; false when
    // there is no such id.
    //
    // Ascending: for ids asked mostly in ascending order (a shop's rows in
    // list order), the statement walks the table from the last row read and
    // only looks a row up again when the next id is further on; the rows are
    // then those of one snapshot, taken at the first seek, until finish().
    enum class Order { Any, Ascending };
    class RowReader {
    public:
        RowReader(ItemStore &store, const QStringList &columns = {}, Order order = Order::Any);
        ~RowReader();
        RowReader(RowReader &&) noexcept;
        bool seek(qint64 id);
        const Query &query() const { return *m_query; }
        // Ends the current read (other connections may then checkpoint past it).
        void finish();

    private:
        bool lookUp(qint64 id);

        std::unique_ptr<Query> m_query;
        Order m_order = Order::Any;
        int m_idColumn = -1;  // Ascending: where the row's id is
        qint64 m_at = -1;     // Ascending: the id of the row the walk is on; -1 when it is on none
    };

    // Every id's changes in one transaction: all or nothing. Throws DbError
    // (and nothing is changed) when a column is unknown or a write fails.
    void update(const QHash<qint64, ItemChanges> &changes);
    // The same changes for several rows, in one transaction.
    void update(const QList<qint64> &ids, const ItemChanges &changes);
    // One row's changes as one statement, which is all or nothing by itself;
    // inside the caller's transaction when one is open (batch edits commit
    // many rows at a time without a savepoint per row). Throws DbError.
    void updateOne(qint64 id, const ItemChanges &changes);

    // Deletes rows, in one transaction; returns how many were deleted, and the
    // ids that were there in `deleted`.
    int remove(const QList<qint64> &ids, QList<qint64> *deleted = nullptr);
    // Every row of a shop (a blank key also takes rows without one).
    int removeShopItems(const QString &shopId);

private:
    Database &m_db;
};

// Stored items found by ItemID through the ItemID index (or by ItemURL
// through its own), one look-up per question, over the rows stored when the
// look-up was made (rows stored later, by the run that asks, are not seen).
// Takes no copy of the table: a million stored items cost nothing until
// asked. Throws DbError.
class ItemIdLookup {
public:
    explicit ItemIdLookup(Database &db);
    ~ItemIdLookup();
    ItemIdLookup(const ItemIdLookup &) = delete;
    ItemIdLookup &operator=(const ItemIdLookup &) = delete;

    // Some row's ItemID is exactly `itemId`.
    bool contains(const QString &itemId);
    // Some row's ItemURL is exactly `url`.
    bool containsUrl(const QString &url);

    struct Found {
        qint64 id = 0;
        QString ItemID;
        QString title;
        double price = 0;
        QString pictURL;
    };
    // The newest row (highest id) whose ItemID, case-folded, begins with
    // `prefix` case-folded; nullopt when none does.
    std::optional<Found> newestStartingWith(const QString &prefix);

private:
    Database &m_db;
    qint64 m_lastId = 0;
    // Rows whose ItemID holds more than ASCII: their case folding is not the
    // index's, so they are compared here (usually none).
    QList<std::pair<qint64, QString>> m_unusual;
    std::unique_ptr<Query> m_exact;
    std::unique_ptr<Query> m_url;
    std::unique_ptr<Query> m_range;
    std::unique_ptr<Query> m_row;
};

} // namespace App
