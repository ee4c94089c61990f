#include "ItemStore.h"

#include "Database.h"
#include "Records.h"

#include <algorithm>

namespace App {

namespace {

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

QList<QVariantMap> ItemStore::rows(const QList<qint64> &ids, const QStringList &columns)
{
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QVariantMap> out;
    out.reserve(sorted.size());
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
    Query q(m_db, QStringLiteral("SELECT %1 FROM ItemInfo WHERE ShopID=? ORDER BY id").arg(selectList(m_db, columns)),
            {shopId});
    while (q.next())
        if (!visit(q.row()))
            return;
}

void ItemStore::update(const QHash<qint64, ItemChanges> &changes)
{
    Transaction tx(m_db);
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

int ItemStore::remove(const QList<qint64> &ids)
{
    Transaction tx(m_db);
    int n = 0;
    Query q(m_db, QStringLiteral("DELETE FROM ItemInfo WHERE id=?"));
    for (qint64 id : ids) {
        q.reset();
        q.bind(id);
        q.exec();
        n += m_db.changes();
    }
    tx.commit();
    return n;
}

} // namespace App
