#include "app/Records.h"

#include "app/AppPath.h"
#include "app/Database.h"

namespace App {

int platformCode(int shopType)
{
    if (shopType < 200)
        return shopType == 21 ? PlatformCsv : PlatformTaobao;
    if (shopType < 300)
        return PlatformAlibaba;
    if (shopType < 400)
        return PlatformPaiPai;
    if (shopType < 500)
        return PlatformJD;
    return PlatformTaobao;
}

QString shopClassName(int shopClass)
{
    switch (shopClass) {
    case 0:
        return QStringLiteral("普通店铺");
    case 1:
        return QStringLiteral("旺铺");
    case 6:
        return QStringLiteral("自定义宝贝列表");
    default:
        return QString();
    }
}

TShop TShop::fromRow(const Query &row)
{
    TShop s;
    s.id = row.toInt64(QStringLiteral("id"));
    s.ShopID = row.text(QStringLiteral("ShopID"));
    s.ShopType = row.toInt(QStringLiteral("ShopType"));
    s.ShopType2 = platformCode(s.ShopType);
    s.ShopName = row.text(QStringLiteral("ShopName"));
    s.ShopIM = row.text(QStringLiteral("IMUrl"));
    s.ShopClass = row.toInt(QStringLiteral("ShopClass"));
    s.DownloadTime = row.toDateTime(QStringLiteral("CreateTime"));
    s.ShopURL = row.text(QStringLiteral("ShopURL"));
    // An older file may lack the column until the upgrade has run.
    s.ItemPicSep = row.hasColumn(QStringLiteral("ItemPicSep")) && row.toInt(QStringLiteral("ItemPicSep")) == 1;
    return s;
}

TItem TItem::fromRow(const Query &row)
{
    TItem i;
    i.id = row.toInt64(QStringLiteral("id"));
    i.ItemID = row.text(QStringLiteral("ItemID"));
    i.ItemName = row.text(QStringLiteral("title"));
    i.ItemURL = row.text(QStringLiteral("ItemURL")).trimmed();
    i.Price = row.toDouble(QStringLiteral("price"));
    i.Cid = row.toInt(QStringLiteral("category"));
    return i;
}

QString newShopId(ShopIdForm form, const QDateTime &now)
{
    return now.toString(form == ShopIdForm::WithMilliseconds ? QStringLiteral("yyyyMMddHHmmsszzz")
                                                             : QStringLiteral("yyyyMMddHHmmss"));
}

QString shopNameTime(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString ensureShopDataDir(const QString &shopId)
{
    return ensureAppDir(QStringLiteral("data\\") + shopId);
}

QString ensureShopLogDir(const QString &shopId)
{
    return ensureAppDir(QStringLiteral("Log\\") + shopId);
}

namespace {

QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

QString shopDataDir(const QString &shopId)
{
    return withSlash(appFile(QStringLiteral("data\\") + shopId));
}

QString shopLogDir(const QString &shopId)
{
    return withSlash(appFile(QStringLiteral("Log\\") + shopId));
}

namespace {

QString realTable(Database &db, const QString &table)
{
    const QString t = db.realTableName(table);
    if (t.isEmpty())
        throw DbError(QStringLiteral("no table %1").arg(table));
    return t;
}

QString quoted(const QString &identifier)
{
    // Only names read back from the schema get here; quoting keeps odd spellings intact.
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Real column names for the keys of `values`, in the map's order.
QStringList realColumns(Database &db, const QString &table, const QVariantMap &values)
{
    QStringList cols;
    cols.reserve(values.size());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString c = db.realColumnName(table, it.key());
        if (c.isEmpty())
            throw DbError(QStringLiteral("no column %1 in %2").arg(it.key(), table));
        // "price" and "Price" are one column: SQLite would silently keep one of two values.
        if (cols.contains(c))
            throw DbError(QStringLiteral("column %1 given twice").arg(c));
        cols << c;
    }
    return cols;
}

} // namespace

namespace {

// The statement text for a table and column list, built from names read back
// from the schema only.
QString insertStatement(Database &db, const QString &table, const QVariantMap &values)
{
    const QString t = realTable(db, table);
    const QStringList cols = realColumns(db, t, values);
    QString text = QStringLiteral("INSERT INTO ") + quoted(t);
    if (cols.isEmpty())
        return text + QStringLiteral(" DEFAULT VALUES");
    QString names, marks;
    for (const QString &c : cols) {
        names += quoted(c) + QLatin1Char(',');
        marks += QStringLiteral("?,");
    }
    names.chop(1);
    marks.chop(1);
    return text + QStringLiteral(" (") + names + QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
}

bool sameKeys(const QStringList &keys, const QVariantMap &values)
{
    if (keys.size() != values.size())
        return false;
    auto k = keys.constBegin();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++k)
        if (*k != it.key())
            return false;
    return true;
}

} // namespace

qint64 appendRow(Database &db, const QString &table, const QVariantMap &values)
{
    // Savers append thousands of rows with the same columns in a row: the
    // last statement of this thread is reused while table and columns match,
    // so the schema is consulted once and no key text is built per row.
    struct Last {
        quint64 db = 0;
        QString table;
        QStringList keys;
        QString sql;
    };
    thread_local Last last;
    if (last.db != db.serial() || last.table != table || !sameKeys(last.keys, values)) {
        QString signature = table;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            signature += QLatin1Char('\x1f') + it.key();
        QString &sql = db.memo(signature);
        if (sql.isEmpty())
            sql = insertStatement(db, table, values);
        last = {db.serial(), table, values.keys(), sql};
    }
    const std::shared_ptr<Query> q = db.cached(last.sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        q->bind(it.value());
    q->exec();
    return db.lastInsertId();
}

int updateRow(Database &db, const QString &table, qint64 id, const QVariantMap &values)
{
    if (values.isEmpty())
        return 0;
    // Batch edits repeat the same column set row after row: as appendRow, the
    // last statement of this thread is reused while table and columns match,
    // so the schema is consulted once and no statement text is built per row.
    struct Last {
        quint64 db = 0;
        QString table;
        QStringList keys;
        QString sql;
    };
    thread_local Last last;
    if (last.db != db.serial() || last.table != table || !sameKeys(last.keys, values)) {
        const QString t = realTable(db, table);
        QStringList sets;
        for (const QString &c : realColumns(db, t, values))
            sets << quoted(c) + QStringLiteral("=?");
        last = {db.serial(), table, values.keys(),
                QStringLiteral("UPDATE %1 SET %2 WHERE id=?").arg(quoted(t), sets.join(QLatin1Char(',')))};
    }
    const std::shared_ptr<Query> q = db.cached(last.sql);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        q->bind(it.value());
    q->bind(id);
    q->exec();
    return db.changes();
}

} // namespace App
