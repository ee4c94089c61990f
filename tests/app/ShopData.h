/*
 * Helpers that insert shop and item rows with ready-made defaults and count rows by ShopID. They
 * all go through App::db(), so a ProgramFolder with a database must exist first.
 */
#pragma once
// Shop and item rows for the window and model tests, written through the
// program's own row writer into the test's program database.
#include "app/Database.h"
#include "app/Records.h"

#include <QVariantMap>

namespace ShopData {

inline qint64 addShop(const QString &shopId, const QString &name, int shopType = 0, const QVariantMap &more = {})
{
    // Default columns, so a test names only what it checks.
    QVariantMap v{{QStringLiteral("ShopID"), shopId},
                  {QStringLiteral("ShopName"), name},
                  {QStringLiteral("ShopType"), shopType},
                  {QStringLiteral("ShopClass"), 0},
                  {QStringLiteral("ItemCount"), 0},
                  {QStringLiteral("CreateTime"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))}};
    // `insert` replaces a default with a key of the same name from `more`; keys that differ only
    // in letter case stay separate entries.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        v.insert(it.key(), it.value());
    // Returns what appendRow returns, which the database tests compare with the row's ID column.
    return App::appendRow(App::db(), QStringLiteral("ShopInfo"), v);
}

inline qint64 addItem(const QString &shopId, const QString &title, double price = 1, const QVariantMap &more = {})
{
    QVariantMap v{{QStringLiteral("ShopID"), shopId},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("price"), price},
                  {QStringLiteral("quantity"), 1},
                  {QStringLiteral("ItemURL"), QStringLiteral("https://item.example.com/item.htm?id=1")}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        v.insert(it.key(), it.value());
    return App::appendRow(App::db(), QStringLiteral("ItemInfo"), v);
}

inline int itemRows(const QString &shopId)
{
    // The ShopID is bound as a parameter rather than pasted into the SQL text.
    return App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE ShopID=?"), {shopId}).toInt();
}

inline int shopRows(const QString &shopId)
{
    return App::db().scalar(QStringLiteral("SELECT count(*) FROM ShopInfo WHERE ShopID=?"), {shopId}).toInt();
}

} // namespace ShopData
