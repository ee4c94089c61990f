/*
 * Backs a four-column table view of one shop's items with in-memory ItemEntry records read through
 * ItemStore. Deletes and edits write to the Database before the entries change. loadShop replaces
 * all entries inside one model reset. refresh merges a fresh read into the existing entries, and
 * both refresh and deleteCheckedItems drop entries through removeEntries, which needs row indexes
 * in descending order. Check marks exist only on the title column, and every change to them is
 * announced with a CheckStateRole dataChanged over the touched rows. Sorting permutes the entries
 * and remaps persistent indexes, so the running numbers travel with their entries.
 */
#include "app/ItemListModel.h"

#include "app/Database.h"
#include "app/ItemStore.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace App {

namespace {

// Joins the number and the title in the caption: number 3 with title Cup gives "3、 Cup".
const QString kIdeographicComma = QStringLiteral("、 ");

} // namespace

QString ItemEntry::caption() const
{
    return QString::number(number) + kIdeographicComma + title;
}

QString ItemEntry::priceText() const
{
    // Always two decimals: 9.5 shows as "9.50".
    return QString::number(price, 'f', 2);
}

QString ItemEntry::propertiesText() const
{
    return hasProperties ? QStringLiteral("有") : QStringLiteral("无");
}

QString ItemEntry::text(int column) const
{
    // Any column outside the four shown ones gives an empty string.
    switch (column) {
    case ItemListModel::ColTitle:
        return caption();
    case ItemListModel::ColPrice:
        return priceText();
    case ItemListModel::ColQuantity:
        return QString::number(quantity);
    case ItemListModel::ColProperties:
        return propertiesText();
    }
    return {};
}

// One caption per Column value, in enum order, because headerData indexes this list by section.
ItemListModel::ItemListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers{QStringLiteral("宝贝名称  (支持CTRL与SHIFT键快速多选,右键,勾选)"), QStringLiteral("价格"),
                QStringLiteral("件数"), QStringLiteral("属性")}
{
}

// Copies every field except number and checked, so refresh can renew the data of an entry while
// keeping its running number and check mark.
static void fillEntry(ItemEntry &e, ItemStore::ListRow &&r)
{
    e.id = r.id;
    e.title = std::move(r.title);
    e.price = r.price;
    e.category = r.category;
    e.quantity = r.quantity;
    e.hasProperties = r.hasProperties;
}

ItemListModel::LoadResult ItemListModel::loadShop(Database &db, const QString &shopId)
{
    LoadResult result;
    // The reset brackets the whole read, so views see a single reset even when a DbError stops the
    // read partway.
    beginResetModel();
    m_rows.clear();
    m_shopId = shopId;
    // Set before reading, so refresh works afterwards even if this read fails or shopId is empty.
    m_listed = true;
    try {
        ItemStore(db).forEachListRow(shopId, [&](ItemStore::ListRow &&r) {
            ItemEntry e;
            result.anyPropertiesStr = result.anyPropertiesStr || r.hasPropertiesStr;
            result.anyBothProperties = result.anyBothProperties || (r.hasPropertiesStr && r.hasProperties);
            fillEntry(e, std::move(r));
            e.number = int(m_rows.size()) + 1;
            m_rows.append(std::move(e));
        });
    } catch (const DbError &e) {
        result.error = e.message();
    }
    result.rows = int(m_rows.size());
    endResetModel();
    return result;
}

void ItemListModel::refresh(Database &db)
{
    if (!m_listed)
        return;
    // Everything is read before the model is touched, so a DbError thrown here leaves the entries
    // and views as they were.
    QList<ItemStore::ListRow> read;
    ItemStore(db).forEachListRow(m_shopId, [&](ItemStore::ListRow &&r) { read.append(std::move(r)); });
    QHash<qint64, qsizetype> byId;
    for (qsizetype i = 0; i < read.size(); ++i)
        byId.insert(read.at(i).id, i);

    // Rows are collected from the last one up, which gives the descending order removeEntries
    // requires.
    QList<int> gone;   // descending
    for (int row = int(m_rows.size()) - 1; row >= 0; --row)
        if (!byId.contains(m_rows.at(row).id))
            gone << row;
    removeEntries(gone);

    QSet<qint64> listed;
    // After the removal every remaining id is in byId, so the lookup is valid. The read row is
    // moved out, and `listed` keeps it from being added again below.
    for (ItemEntry &e : m_rows) {
        listed.insert(e.id);
        fillEntry(e, std::move(read[byId.value(e.id)]));
    }
    // One signal covers the whole table, because any shown field may have changed.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {Qt::DisplayRole});

    // New numbers continue after the largest existing one, not after the row count. If entries
    // numbered 1, 2 and 5 remain, two new rows get 6 and 7.
    int number = 0;
    for (const ItemEntry &e : std::as_const(m_rows))
        number = std::max(number, e.number);
    QList<ItemEntry> added;
    for (ItemStore::ListRow &r : read) {
        if (listed.contains(r.id))
            continue;
        // A default ItemEntry is checked, so rows new to the shop arrive checked.
        ItemEntry e;
        fillEntry(e, std::move(r));
        e.number = ++number;
        added.append(std::move(e));
    }
    if (added.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
    m_rows.append(std::move(added));
    endInsertRows();
}

void ItemListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_shopId.clear();
    m_listed = false;
    endResetModel();
}

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ItemListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and any index with a parent, since the table is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ItemEntry &e = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.text(index.column());
    // Only the title column carries a check box. ItemIdRole returns the id for any column.
    case Qt::CheckStateRole:
        if (index.column() == ColTitle)
            return e.checked ? Qt::Checked : Qt::Unchecked;
        break;
    case ItemIdRole:
        return e.id;
    }
    return {};
}

bool ItemListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != ColTitle
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Only Qt::Checked sets the mark, so Qt::PartiallyChecked clears it.
    const bool checked = value.toInt() == Qt::Checked;
    ItemEntry &e = m_rows[index.row()];
    // Returns true even when the mark was already set, but emits a signal only on a real change.
    if (e.checked != checked) {
        e.checked = checked;
        emitChecksChanged(index.row(), index.row());
    }
    return true;
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColTitle)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return m_headers.at(section);
    return {};
}

bool ItemListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Both EditRole and DisplayRole replace the caption.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= ColumnCount)
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void ItemListModel::setAllChecked(bool checked)
{
    for (ItemEntry &e : m_rows)
        e.checked = checked;
    if (!m_rows.isEmpty())
        emitChecksChanged(0, int(m_rows.size()) - 1);
}

void ItemListModel::invertChecks()
{
    for (ItemEntry &e : m_rows)
        e.checked = !e.checked;
    if (!m_rows.isEmpty())
        emitChecksChanged(0, int(m_rows.size()) - 1);
}

void ItemListModel::setChecked(const QList<int> &rows, bool checked)
{
    if (rows.isEmpty())
        return;
    // Out-of-range rows are skipped. One signal spans the lowest to the highest touched row, so
    // rows {2, 9} report 2 through 9 even though rows in between did not change.
    int first = INT_MAX;
    int last = -1;
    for (int r : rows) {
        if (r < 0 || r >= m_rows.size())
            continue;
        m_rows[r].checked = checked;
        first = std::min(first, r);
        last = std::max(last, r);
    }
    if (last >= 0)
        emitChecksChanged(first, last);
}

void ItemListModel::emitChecksChanged(int first, int last)
{
    emit dataChanged(index(first, ColTitle), index(last, ColTitle), {Qt::CheckStateRole});
}

int ItemListModel::checkedCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const ItemEntry &e) { return e.checked; }));
}

QList<int> ItemListModel::checkedRows() const
{
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).checked)
            rows << i;
    return rows;
}

QList<qint64> ItemListModel::checkedItemIds() const
{
    QList<qint64> ids;
    for (const ItemEntry &e : m_rows)
        if (e.checked)
            ids << e.id;
    return ids;
}

// One batched read fetches the stored fields of all checked ids. Price and category come from the
// listed entry, not from the database.
QList<TItem> ItemListModel::checkedItems(Database &db) const
{
    const QList<qint64> ids = checkedItemIds();
    QHash<qint64, QVariantMap> stored;
    for (QVariantMap &row : ItemStore(db).rows(ids, {QStringLiteral("id"), QStringLiteral("ItemID"), QStringLiteral("ItemURL")}))
        stored.insert(row.value(QStringLiteral("id")).toLongLong(), std::move(row));
    QList<TItem> items;
    items.reserve(ids.size());
    for (const ItemEntry &e : m_rows) {
        if (!e.checked)
            continue;
        // An entry whose row is missing gets an empty map, so its ItemID and ItemURL stay empty.
        const QVariantMap row = stored.value(e.id);
        TItem item;
        item.id = e.id;
        item.ItemID = row.value(QStringLiteral("ItemID")).toString();
        item.ItemName = e.title;
        item.ItemURL = row.value(QStringLiteral("ItemURL")).toString().trimmed();
        item.Price = e.price;
        item.Cid = e.category;
        items << item;
    }
    return items;
}

QString ItemListModel::itemUrl(Database &db, int row) const
{
    // row must be a valid index into the listed entries.
    return ItemStore(db).row(m_rows.at(row).id, {QStringLiteral("ItemURL")}).value(QStringLiteral("ItemURL")).toString().trimmed();
}

QString ItemListModel::checkedGuardMessage() const
{
    // The empty-list message is checked first, so an empty list never gets the nothing-checked
    // message.
    if (m_rows.isEmpty())
        return QStringLiteral("当前没有可用的宝贝，不能执行.");
    if (std::none_of(m_rows.cbegin(), m_rows.cend(), [](const ItemEntry &e) { return e.checked; }))
        return QStringLiteral("请先勾选中要操作的宝贝，再重执行.");
    return {};
}

void ItemListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount || m_rows.size() < 2)
        return;
    const int n = int(m_rows.size());
    // The texts are built once per entry, not once per comparison. For the title they include the
    // number prefix, so "10、 a" sorts before "9、 b".
    QStringList keys;
    keys.reserve(n);
    for (const ItemEntry &e : std::as_const(m_rows))
        keys << e.text(column);
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    // Prices and quantities as numbers: 9.00 is less than 10.00.
    auto number = [&](int i) {
        const ItemEntry &e = m_rows.at(i);
        return column == ColPrice ? e.price : double(e.quantity);
    };
    const bool numeric = column == ColPrice || column == ColQuantity;
    // Sorting a permutation, with a stable sort, keeps entries with equal keys in their current
    // order. This holds in both directions, because descending order tests c > 0 rather than
    // reversing the result.
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        int c = 0;
        if (numeric)
            c = number(a) < number(b) ? -1 : (number(b) < number(a) ? 1 : 0);
        else
            c = keys.at(a).compare(keys.at(b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<ItemEntry> sorted;
    sorted.reserve(n);
    std::vector<int> newRow(n);
    for (int i = 0; i < n; ++i) {
        sorted.append(std::move(m_rows[perm[i]]));
        // newRow maps each old row to its new position, which is used to move persistent indexes
        // such as the selection and the current item.
        newRow[perm[i]] = i;
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &idx : from)
        to << index(newRow[idx.row()], idx.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

Qt::SortOrder ItemListModel::sortByHeaderClick(int column)
{
    // The flag starts true, so the first click sorts descending and the next one ascending,
    // whichever column is clicked.
    const Qt::SortOrder order = m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    sort(column, order);
    m_sortDescending = !m_sortDescending;
    return order;
}

int ItemListModel::deleteCheckedItems(Database &db, QString *error)
{
    QList<int> deleted;
    try {
        QList<qint64> ids;
        QList<int> rows;
        // ids and rows are filled in parallel from the last row up. rows is therefore descending,
        // as removeEntries needs, and rows[i] belongs to ids[i].
        for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
            if (m_rows.at(row).checked) {
                ids << m_rows.at(row).id;
                rows << row;
            }
        }
        QList<qint64> gone;
        ItemStore(db).remove(ids, &gone);
        const QSet<qint64> goneSet(gone.cbegin(), gone.cend());
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (goneSet.contains(ids[i]))
                deleted << rows[i];
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        // Returns before removeEntries, so the model is untouched on failure.
        return -1;
    }
    removeEntries(deleted);
    return int(deleted.size());
}

void ItemListModel::removeEntries(const QList<int> &rowsDescending)
{
    if (rowsDescending.isEmpty())
        return;
    // Contiguous runs, highest first, so earlier removals never shift later ones.
    QList<std::pair<int, int>> runs;
    // Merges descending rows into ranges: [9, 8, 7, 3] gives (7, 9) and (3, 3). The range 7 to 9
    // is removed first, so row 3 keeps its index.
    for (int r : rowsDescending) {
        if (!runs.isEmpty() && runs.last().first == r + 1)
            runs.last().first = r;
        else
            runs.append({r, r});
    }
    // Many scattered runs would make each removal shift the whole list; one
    // reset is cheaper then.
    constexpr int kMaxRuns = 64;
    if (runs.size() <= kMaxRuns) {
        for (const auto &[first, last] : runs) {
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
        }
        return;
    }
    // Above the limit one reset replaces all removals. Every index in rowsDescending must be in
    // range for the gone vector.
    beginResetModel();
    std::vector<bool> gone(m_rows.size(), false);
    for (int r : rowsDescending)
        gone[r] = true;
    QList<ItemEntry> kept;
    kept.reserve(m_rows.size() - rowsDescending.size());
    for (int i = 0; i < m_rows.size(); ++i)
        if (!gone[i])
            kept.append(std::move(m_rows[i]));
    m_rows = std::move(kept);
    endResetModel();
}

void ItemListModel::setPrice(Database &db, int row, double price)
{
    ItemEntry &e = m_rows[row];
    // The database is written first, so if update throws, the entry and the view keep the old
    // price.
    ItemStore(db).update({e.id}, {{QStringLiteral("price"), price}});
    e.price = price;
    const QModelIndex idx = index(row, ColPrice);
    emit dataChanged(idx, idx, {Qt::DisplayRole});
}

void ItemListModel::setMerchantCode(Database &db, int row, const QString &code)
{
    // No column shows this code, so only the database changes and no signal is sent.
    ItemStore(db).update({m_rows.at(row).id}, {{QStringLiteral("shangjiabianma"), code}});
}

int ItemListModel::rowOfId(qint64 id) const
{
    // Linear scan that returns the first entry with this id.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

} // namespace App
