/*
 * Runs the SQL for item rows in ItemInfo and their missing-picture entries in ItemPicMissing
 * through the Database and Query wrappers. Column names a caller passes are matched to the table's
 * own spelling and quoted before they go into statement text, and an unknown one throws DbError
 * before anything runs. Writes that touch several rows open a Transaction and call commit only
 * after the last statement, so a throw on the way never reaches it. Appender, RowReader and
 * ItemIdLookup keep prepared statements between calls and reset them before each use.
 */
#include "ItemStore.h"

#include "Database.h"
#include "Records.h"
#include "Schema.h"

#include <algorithm>

namespace App {

namespace {

// Empty columns select every column; otherwise each name becomes the table's real spelling in
// double quotes, so two names give two quoted names and one comma.
QString selectList(Database &db, const QStringList &columns)
{
    if (columns.isEmpty())
        return QStringLiteral("*");
    QStringList real;
    for (const QString &c : columns) {
        const QString name = db.realColumnName(QString::fromLatin1(kItemInfo), c);
        if (name.isEmpty())
            throw DbError(QStringLiteral("no such column: ItemInfo.%1").arg(c));
        real << QLatin1Char('"') + name + QLatin1Char('"');
    }
    return real.join(QLatin1Char(','));
}

} // namespace

ItemStore::ItemStore(Database &db) : m_db(db) {}

qint64 ItemStore::append(const QVariantMap &values)
{
    return appendRow(m_db, QString::fromLatin1(kItemInfo), values);
}

// Builds one INSERT with a quoted name and a '?' per column, doubling any quote inside a name; for
// two columns the marks read "?,?" once the trailing comma is chopped.
ItemStore::Appender::Appender(ItemStore &store, const QStringList &columns) : m_db(store.m_db)
{
    QString names, marks;
    for (const QString &c : columns) {
        const QString real = m_db.realColumnName(QString::fromLatin1(kItemInfo), c);
        if (real.isEmpty())
            throw DbError(QStringLiteral("no column %1 in %2").arg(c, QString::fromLatin1(kItemInfo)));
        names += u'"' + QString(real).replace(u'"', QLatin1String("\"\"")) + QStringLiteral("\",");
        marks += QStringLiteral("?,");
    }
    names.chop(1);
    marks.chop(1);
    // Kept so append() can refuse a value list of the wrong length.
    m_columns = columns.size();
    m_insert = std::make_unique<Query>(
        m_db, QStringLiteral("INSERT INTO ItemInfo (%1) VALUES (%2)").arg(names, marks));
}

ItemStore::Appender::~Appender() = default;

qint64 ItemStore::Appender::append(const QVariantList &values)
{
    // The count is checked before any value is bound, so a list of the wrong length binds nothing.
    if (values.size() != m_columns)
        throw DbError(QStringLiteral("%1 values for %2 columns").arg(values.size()).arg(m_columns));
    for (qsizetype c = 0; c < values.size(); ++c)
        setValue(c, values[c]);
    return insert();
}

void ItemStore::Appender::setText(qsizetype column, QStringView text)
{
    // Statement parameters count from 1, so column 0 binds parameter 1.
    m_insert->bindTextAt(int(column) + 1, text);
}

void ItemStore::Appender::setValue(qsizetype column, const QVariant &value)
{
    m_insert->bindAt(int(column) + 1, value);
}

qint64 ItemStore::Appender::insert()
{
    m_insert->exec();
    // Read right after exec, before the reset, while it still names this row.
    const qint64 id = m_db.lastInsertId();
    // The next row starts from NULLs.
    m_insert->reset();
    m_insert->clearBindings();
    return id;
}

qint64 ItemStore::append(const QVariantMap &values, const QList<MissingPicture> &pictures)
{
    // The row and its picture entries share this transaction; commit comes last, so a failing
    // picture insert never reaches it and the caller gets the throw.
    Transaction tx(m_db);
    const qint64 id = append(values);
    if (!pictures.isEmpty()) {
        Query q(m_db, QStringLiteral("INSERT OR REPLACE INTO ItemPicMissing (PicPath, ItemRowID, PicURL) VALUES (?,?,?)"));
        for (const MissingPicture &p : pictures) {
            // Each picture reuses the one statement: reset, then path, row id and URL bound in
            // placeholder order.
            q.reset();
            q.bind(p.path).bind(id).bind(p.url);
            q.exec();
        }
    }
    tx.commit();
    return id;
}

void ItemStore::pictureLanded(const QString &path)
{
    m_db.exec(QStringLiteral("DELETE FROM ItemPicMissing WHERE PicPath=?"), {path});
}

void ItemStore::picturesLanded(const QStringList &paths)
{
    // Nothing to delete: no transaction is opened.
    if (paths.isEmpty())
        return;
    Transaction t(m_db);
    const std::shared_ptr<Query> del = m_db.cached(QStringLiteral("DELETE FROM ItemPicMissing WHERE PicPath=?"));
    for (const QString &path : paths) {
        del->reset();
        del->bindAll({path}).exec();
    }
    t.commit();
}

QList<ItemStore::MissingPicture> ItemStore::missingPictures(qint64 id)
{
    QList<MissingPicture> list;
    // Ordered by path, so repeated calls list a row's pictures in the same order.
    Query q(m_db, QStringLiteral("SELECT PicPath, PicURL FROM ItemPicMissing WHERE ItemRowID=? ORDER BY PicPath"), {id});
    while (q.next())
        list.append({q.text(0), q.text(1)});
    return list;
}

QList<ItemStore::MissingPicture> ItemStore::missingPicturesOfShop(const QString &shopId)
{
    QList<MissingPicture> list;
    // The join keeps only entries whose row belongs to the shop; they come by row id, then by path
    // within a row.
    Query q(m_db, QStringLiteral("SELECT m.PicPath, m.PicURL FROM ItemPicMissing m JOIN ItemInfo i ON i.id=m.ItemRowID "
                                 "WHERE i.ShopID=? ORDER BY m.ItemRowID, m.PicPath"),
            {shopId});
    while (q.next())
        list.append({q.text(0), q.text(1)});
    return list;
}

QSet<QString> ItemStore::itemIdsOfShop(const QString &shopId)
{
    QSet<QString> ids;
    // A set: ItemIDs repeated within a shop appear once.
    Query q(m_db, QStringLiteral("SELECT ItemID FROM ItemInfo WHERE ShopID=?"), {shopId});
    while (q.next())
        ids.insert(q.text(0));
    return ids;
}

QList<QVariantMap> ItemStore::rows(const QList<qint64> &ids, const QStringList &columns)
{
    // Sorting and dropping duplicates makes the result ascending with each row once: ids {7, 3, 7}
    // query 3, then 7.
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QVariantMap> out;
    out.reserve(sorted.size());
    // One statement serves every id; an id with no row gives no next() and is left out.
    Query q(m_db, QStringLiteral("SELECT %1 FROM ItemInfo WHERE id=?").arg(selectList(m_db, columns)));
    for (qint64 id : sorted) {
        q.reset();
        q.bind(id);
        if (q.next())
            out << q.row();
    }
    return out;
}

QVariantMap ItemStore::row(qint64 id, const QStringList &columns)
{
    const QList<QVariantMap> r = rows({id}, columns);
    return r.isEmpty() ? QVariantMap() : r.first();
}

QList<qint64> ItemStore::idsOfShop(const QString &shopId)
{
    QList<qint64> ids;
    Query q(m_db, QStringLiteral("SELECT id FROM ItemInfo WHERE ShopID=? ORDER BY id"), {shopId});
    while (q.next())
        ids << q.toInt64(0);
    return ids;
}

void ItemStore::forEachOfShop(const QString &shopId, const QStringList &columns,
                              const std::function<bool(const QVariantMap &)> &visit)
{
    // Returning false leaves the rest of the shop's rows unread.
    Query q(m_db, QStringLiteral("SELECT %1 FROM ItemInfo WHERE ShopID=? ORDER BY id").arg(selectList(m_db, columns)),
            {shopId});
    while (q.next())
        if (!visit(q.row()))
            return;
}

void ItemStore::update(const QHash<qint64, ItemChanges> &changes)
{
    Transaction tx(m_db);
    // The hash gives no set order, so rows are written in any order, all before the one commit.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        updateRow(m_db, QString::fromLatin1(kItemInfo), it.key(), it.value());
    tx.commit();
}

void ItemStore::update(const QList<qint64> &ids, const ItemChanges &changes)
{
    Transaction tx(m_db);
    for (qint64 id : ids)
        updateRow(m_db, QString::fromLatin1(kItemInfo), id, changes);
    tx.commit();
}

void ItemStore::updateOne(qint64 id, const ItemChanges &changes)
{
    // No Transaction here: the write joins whatever transaction the caller has open.
    updateRow(m_db, QString::fromLatin1(kItemInfo), id, changes);
}

int ItemStore::remove(const QList<qint64> &ids, QList<qint64> *deleted)
{
    Transaction tx(m_db);
    int n = 0;
    QList<qint64> gone;
    Query q(m_db, QStringLiteral("DELETE FROM ItemInfo WHERE id=?"));
    for (qint64 id : ids) {
        q.reset();
        q.bind(id);
        q.exec();
        // changes() counts what this one DELETE removed; an absent id, or one repeated in `ids`,
        // gives 0 and is neither counted nor listed again.
        const int removed = m_db.changes();
        if (removed > 0) {
            n += removed;
            gone << id;
            // A file not yet upgraded has no such table, and then nothing to forget.
            m_db.tryExec(QStringLiteral("DELETE FROM ItemPicMissing WHERE ItemRowID=%1").arg(id));
        }
    }
    tx.commit();
    // Filled only after the commit, and only when the caller passed a list.
    if (deleted)
        *deleted = gone;
    return n;
}

int ItemStore::removeShopItems(const QString &shopId)
{
    // Picture entries are deleted before the rows, while the subquery can still find the shop's
    // row ids.
    Transaction tx(m_db);
    {
        // A blank key, spaces included, also takes rows with a NULL ShopID; the key is still bound
        // as given, so "  " matches rows stored with "  " or NULL.
        const QString rows = shopId.trimmed().isEmpty() ? QStringLiteral("ShopID=? OR ShopID IS NULL")
                                                        : QStringLiteral("ShopID=?");
        QString unused;
        // Probes the picture table first; a file without it skips this step instead of failing the
        // transaction.
        if (m_db.tryExec(QStringLiteral("SELECT 1 FROM ItemPicMissing LIMIT 1"), &unused))
            m_db.exec(QStringLiteral("DELETE FROM ItemPicMissing WHERE ItemRowID IN (SELECT id FROM ItemInfo WHERE %1)")
                          .arg(rows),
                      {shopId});
    }
    if (shopId.trimmed().isEmpty())
        m_db.exec(QStringLiteral("DELETE FROM ItemInfo WHERE ShopID=? OR ShopID IS NULL"), {shopId});
    else
        m_db.exec(QStringLiteral("DELETE FROM ItemInfo WHERE ShopID=?"), {shopId});
    // Read right after the ItemInfo delete, so it counts item rows, not picture entries.
    const int n = m_db.changes();
    tx.commit();
    return n;
}

QList<TItem> ItemStore::itemsOfShop(const QString &shopId)
{
    QList<TItem> list;
    // TItem::fromRow reads these six columns from the statement.
    Query q(m_db, QStringLiteral("SELECT id, ItemID, title, ItemURL, price, category FROM ItemInfo WHERE ShopID=? ORDER BY id ASC"),
            {shopId});
    while (q.next())
        list << TItem::fromRow(q);
    return list;
}

int ItemStore::countOfShop(const QString &shopId)
{
    return m_db.scalar(QStringLiteral("SELECT count(id) FROM ItemInfo WHERE ShopID=?"), {shopId}).toInt();
}

void ItemStore::forEachListRow(const QString &shopId, const std::function<void(ListRow &&)> &visit)
{
    // Named, because with statistics SQLite would take the narrower ShopID
    // index and read every row behind it.
    const bool indexed = m_db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?"),
                                     {QString::fromLatin1(Schema::kListIndex)})
                             .toInt()
        > 0;
    // The hint is added only when the index exists, because SQLite rejects INDEXED BY naming a
    // missing index; without it SQLite chooses its own plan.
    Query q(m_db,
            QStringLiteral("SELECT id, title, price, category, quantity, %1, %2 FROM ItemInfo %3 WHERE ShopID=? ORDER BY id ASC")
                .arg(Schema::notBlank(QStringLiteral("properties")), Schema::notBlank(QStringLiteral("propertiesStr")),
                     indexed ? QStringLiteral("INDEXED BY ") + QLatin1String(Schema::kListIndex) : QString()),
            {shopId});
    while (q.next()) {
        ListRow r;
        r.id = q.toInt64(0);
        r.title = q.text(1);
        r.price = q.toDouble(2);
        r.category = int(q.toInt64(3));
        r.quantity = int(q.toInt64(4));
        // Columns 5 and 6 are the notBlank expressions, read as numbers: any non-zero value sets
        // the flag.
        r.hasProperties = q.toInt64(5) != 0;
        r.hasPropertiesStr = q.toInt64(6) != 0;
        visit(std::move(r));
    }
}

void ItemStore::forEachNewestFirst(const QStringList &columns, const std::function<bool(const Query &)> &visit)
{
    // visit gets the statement itself on the current row, which the next step replaces.
    Query q(m_db, QStringLiteral("SELECT %1 FROM ItemInfo ORDER BY id DESC").arg(selectList(m_db, columns)));
    while (q.next())
        if (!visit(q))
            return;
}

ItemStore::RowReader::RowReader(ItemStore &store, const QStringList &columns, Order order) : m_order(order)
{
    // Any: one point look-up per id, nothing kept between seeks.
    if (order == Order::Any) {
        m_query = std::make_unique<Query>(
            store.m_db, QStringLiteral("SELECT %1 FROM ItemInfo WHERE id=?").arg(selectList(store.m_db, columns)));
        return;
    }
    // The id goes last when the caller does not ask for it, so that the
    // caller's columns keep their positions.
    QStringList withId = columns;
    // Empty columns select "*", which includes id already; an id the caller asked for, in any
    // case, is not added twice.
    if (!columns.isEmpty() && !columns.contains(QStringLiteral("id"), Qt::CaseInsensitive))
        withId << QStringLiteral("id");
    m_query = std::make_unique<Query>(store.m_db, QStringLiteral("SELECT %1 FROM ItemInfo WHERE id>=? ORDER BY id")
                                                      .arg(selectList(store.m_db, withId)));
    // Found by name, so it is the caller's own id column when they asked for one.
    m_idColumn = m_query->columnIndex(QStringLiteral("id"));
}

ItemStore::RowReader::~RowReader() = default;
ItemStore::RowReader::RowReader(RowReader &&) noexcept = default;

void ItemStore::RowReader::finish()
{
    m_query->reset();
    // -1 makes the next seek start with a fresh look-up.
    m_at = -1;
}

bool ItemStore::RowReader::seek(qint64 id)
{
    if (m_order == Order::Any) {
        m_query->reset();
        m_query->bind(id);
        return m_query->next();
    }
    // A few rows ahead (unchecked entries in between) are stepped over: the
    // walk visits every row in id order, so passing the id means it is gone.
    constexpr int kSteps = 4;
    // The walk goes on only when the statement sits at or before the wanted id; a step back or no
    // position goes to lookUp. Example: on 10, seek(12) steps to 11, then 12, and returns true;
    // with rows 10 and 13 it stops on 13 and returns false; seek(20) from 10 stops after four
    // steps at 14 and looks 20 up.
    if (m_at >= 0 && m_at <= id) {
        for (int step = 0; m_at < id && step < kSteps; ++step) {
            if (!m_query->next()) {
                m_at = -1;
                return false; // no row after the last one read: none with this id either
            }
            m_at = m_query->toInt64(m_idColumn);
        }
        if (m_at >= id)
            return m_at == id;
    }
    return lookUp(id);
}

bool ItemStore::RowReader::lookUp(qint64 id)
{
    // Rebinding restarts the range at id: the first row with that id or above.
    m_query->reset();
    m_query->bind(id);
    if (!m_query->next()) {
        m_at = -1;
        return false;
    }
    // The walk stays on the row found, even a later one, so a following seek can step on from
    // there. Example: lookUp(12) with rows 10 and 13 leaves m_at at 13 and returns false.
    m_at = m_query->toInt64(m_idColumn);
    return m_at == id;
}

ItemIdLookup::ItemIdLookup(Database &db) : m_db(db)
{
    // Rows added after construction have higher ids and are left out, since every query here also
    // asks for id <= m_lastId.
    m_lastId = m_db.scalar(QStringLiteral("SELECT max(id) FROM ItemInfo")).toLongLong();
    // Only the index is read for these (a covering scan); a file without the
    // index reads the table instead.
    const QString unusual = QStringLiteral("SELECT id, ItemID FROM ItemInfo %1 "
                                           "WHERE length(CAST(ItemID AS BLOB)) <> length(ItemID)");
    // The WHERE keeps ItemIDs whose byte length differs from their character count; collect keeps
    // them only up to m_lastId.
    auto collect = [this](Query &q) {
        while (q.next())
            if (q.toInt64(0) <= m_lastId)
                m_unusual.append({q.toInt64(0), q.text(1)});
    };
    try {
        Query q(m_db, unusual.arg(QStringLiteral("INDEXED BY ItemInfo_ItemID")));
        collect(q);
    } catch (const DbError &) {
        m_unusual.clear();
        Query q(m_db, unusual.arg(QString()));
        collect(q);
    }
}

ItemIdLookup::~ItemIdLookup() = default;

bool ItemIdLookup::contains(const QString &itemId)
{
    if (!m_exact)
        m_exact = std::make_unique<Query>(
            m_db, QStringLiteral("SELECT ItemID FROM ItemInfo WHERE ItemID = ? COLLATE NOCASE AND id <= ?"));
    m_exact->reset();
    m_exact->bind(itemId).bind(m_lastId);
    bool found = false;
    // NOCASE lets the index find candidates in any case; only an ItemID equal character for
    // character counts, so "AB1" does not match a stored "ab1".
    while (!found && m_exact->next())
        found = m_exact->text(0) == itemId;
    // Resetting after the read ends the statement's hold on the table until the next call.
    m_exact->reset();
    return found;
}

bool ItemIdLookup::containsUrl(const QString &url)
{
    if (!m_url)
        m_url = std::make_unique<Query>(m_db, QStringLiteral("SELECT 1 FROM ItemInfo WHERE ItemURL = ? AND id <= ? LIMIT 1"));
    m_url->reset();
    m_url->bind(url).bind(m_lastId);
    const bool found = m_url->next();
    m_url->reset();
    return found;
}

std::optional<ItemIdLookup::Found> ItemIdLookup::newestStartingWith(const QString &prefix)
{
    // Both sides are case-folded, so the in-memory rows and the range rows below are compared the
    // same way.
    const QString wanted = prefix.toCaseFolded();
    qint64 best = -1;
    for (const auto &[id, itemId] : std::as_const(m_unusual))
        if (id > best && itemId.toCaseFolded().startsWith(wanted))
            best = id;
    // ASCII ids fold to ASCII: only the ASCII start of the wanted text can
    // match them, and the index (ASCII letters folded) finds those as one range.
    qsizetype ascii = 0;
    // Example: "ab1é" gives ascii 3. A prefix that starts outside ASCII gives 0, and only
    // m_unusual is searched.
    while (ascii < wanted.size() && wanted[ascii].unicode() < 0x80)
        ++ascii;
    if (ascii > 0) {
        const QString low = wanted.left(ascii);
        // The upper bound raises the last character by one: low "ab1", high "ab2", so the range
        // holds every ItemID starting with "ab1" in any case of its letters.
        const QString high = low.chopped(1) + QChar(char16_t(low.back().unicode() + 1));
        if (!m_range)
            m_range = std::make_unique<Query>(
                m_db, QStringLiteral("SELECT id, ItemID FROM ItemInfo WHERE ItemID >= ? COLLATE NOCASE "
                                     "AND ItemID < ? COLLATE NOCASE AND id <= ?"));
        m_range->reset();
        m_range->bind(low).bind(high).bind(m_lastId);
        while (m_range->next()) {
            const qint64 id = m_range->toInt64(0);
            // Each range row is checked against the whole folded prefix, its non-ASCII tail
            // included.
            if (id > best && m_range->text(1).toCaseFolded().startsWith(wanted))
                best = id;
        }
        m_range->reset();
    }
    if (best < 0)
        return std::nullopt;
    if (!m_row)
        m_row = std::make_unique<Query>(m_db, QStringLiteral("SELECT ItemID, title, price, pictURL FROM ItemInfo WHERE id=?"));
    m_row->reset();
    m_row->bind(best);
    std::optional<Found> found;
    if (m_row->next())
        found = Found{best, m_row->text(0), m_row->text(1), m_row->toDouble(2), m_row->text(3)};
    m_row->reset();
    return found;
}

} // namespace App
