#pragma once
// The item list of the shown shop: one entry per `ItemInfo` row in query
// order, each with its check mark. The check marks are the selection every
// batch command works on, so they live here in the model, and the model is
// usable (and tested) without a window.
#include "app/Records.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace App {

class Database;

// One list entry: what the list shows of a row and no more (a large shop
// lists a hundred thousand); the rest of the row is read when asked for.
struct ItemEntry {
    qint64 id = 0;
    QString title;
    double price = 0;
    int category = 0;
    int quantity = 0;
    int number = 0;          // running number from 1 in query order; part of the caption
    bool hasProperties = false;  // `properties` not blank
    bool checked = true;

    QString caption() const;    // number + "、 " + title
    QString priceText() const;  // "0.00" form
    QString propertiesText() const;  // "有" / "无"
    QString text(int column) const;  // the shown text of a column
};

class ItemListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemListModel)

public:
    enum Column { ColTitle, ColPrice, ColQuantity, ColProperties, ColumnCount };
    enum Role { ItemIdRole = Qt::UserRole + 1 };

    explicit ItemListModel(QObject *parent = nullptr);

    // Lists the items of one shop, all checked. A failure while reading ends
    // the listing quietly: the entries read so far stay (the error is returned).
    struct LoadResult {
        int rows = 0;
        bool anyPropertiesStr = false;   // some row has `propertiesStr`
        bool anyBothProperties = false;  // some row has `propertiesStr` and `properties`
        QString error;
        // Readable properties downloaded somewhere but id properties nowhere.
        bool propertiesMissing() const { return anyPropertiesStr && !anyBothProperties; }
    };
    LoadResult loadShop(Database &db, const QString &shopId);
    // Reads the listed rows again after an edit: titles, prices, quantities
    // and properties follow the database; check marks, order and numbers
    // stay; entries whose row is gone are removed, rows new to the shop are
    // added at the end, checked. Throws DbError (the list is unchanged then).
    void refresh(Database &db);
    void clear();
    QString shopId() const { return m_shopId; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // lang.ini replaces the column captions.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

    const ItemEntry &entry(int row) const { return m_rows.at(row); }
    qint64 itemId(int row) const { return m_rows.at(row).id; }
    // The entry's `ItemURL`, trimmed, read from its row; empty when the row
    // is gone. Throws DbError.
    QString itemUrl(Database &db, int row) const;

    // Check marks.
    bool isChecked(int row) const { return m_rows.at(row).checked; }
    void checkAll() { setAllChecked(true); }
    void checkNone() { setAllChecked(false); }
    void invertChecks();
    // Only these rows; the others keep their marks.
    void setChecked(const QList<int> &rows, bool checked);
    int checkedCount() const;
    QList<int> checkedRows() const;            // list order
    QList<qint64> checkedItemIds() const;      // list order
    // List order; the title as listed, ItemID and ItemURL read from the rows
    // (an entry whose row is gone keeps them empty). Throws DbError.
    QList<TItem> checkedItems(Database &db) const;

    // The guard every batch command runs first: empty when the command may
    // start, else the text to show ("当前没有可用的宝贝，不能执行." for an empty
    // list, "请先勾选中要操作的宝贝，再重执行." when nothing is checked).
    QString checkedGuardMessage() const;

    // Price and quantity sort as numbers; the caption and the properties
    // column in case-insensitive text order of their shown texts.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // A header click: one direction flag shared by every column, starting at
    // descending and flipping after each click. Returns the order used.
    Qt::SortOrder sortByHeaderClick(int column);

    // Deletes the checked entries' rows (walking from the last entry) and
    // removes their entries. An entry whose row is gone already stays and is
    // not counted. All or nothing: on a database failure no row is deleted,
    // no entry removed, -1 returned and `error` set.
    int deleteCheckedItems(Database &db, QString *error = nullptr);

    // Single-item edits: store the value in the row and show it. Throw DbError.
    void setPrice(Database &db, int row, double price);
    void setMerchantCode(Database &db, int row, const QString &code);

    // The row index of an item id, -1 when not listed.
    int rowOfId(qint64 id) const;

private:
    void setAllChecked(bool checked);
    void emitChecksChanged(int first, int last);
    void removeEntries(const QList<int> &rowsDescending);

    QList<ItemEntry> m_rows;
    QString m_shopId;
    bool m_listed = false;   // a shop is listed (its key may be blank)
    QStringList m_headers;
    bool m_sortDescending = true;
};

} // namespace App
