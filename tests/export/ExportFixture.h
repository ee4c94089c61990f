/*
 * Gives each export test a temporary program folder holding a copy of the fresh database, and
 * points the app path and the database file at it until the destructor clears the database file
 * again. addShop and addItem write through the app's stores into that database. addPicture writes
 * files where the exporters look for a shop's pictures: data/<ShopID>/, or data/<ShopID>/<itemId>/
 * when an item id is given. The temporary folder is deleted with the object.
 */
#pragma once
// A throw-away program folder with a fresh item database, one shop and its
// picture folder, for export tests and the export benchmark.
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

namespace ExportTest {

class ProgramFolder
{
public:
    explicit ProgramFolder(const QString &base = QString())
        : m_dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/karvelo-export-XXXXXX")
                               : base + QStringLiteral("/karvelo-export-XXXXXX"))
    {
        QFile::copy(QStringLiteral(KARVELO_FRESH_DB), path(QStringLiteral("qzData.dat")));
        // The copy may keep the source's read-only permissions, so the database is made writable
        // for its owner.
        QFile(path(QStringLiteral("qzData.dat"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        App::setAppPath(m_dir.path());
        App::Database::setProgramFile(path(QStringLiteral("qzData.dat")));
    }
    ~ProgramFolder() { App::Database::setProgramFile(QString()); }

    QString path(const QString &rel = QString()) const { return m_dir.path() + u'/' + rel; }

    App::TShop addShop(int shopType = 0, const QString &shopUrl = QString(), bool itemPicSep = false)
    {
        App::NewShop s;
        s.ShopName = QStringLiteral("测试店铺");
        s.ShopType = shopType;
        s.ShopURL = shopUrl;
        s.ItemPicSep = itemPicSep ? 1 : 0;
        return App::ShopStore(App::db()).create(s);
    }

    qint64 addItem(const App::TShop &shop, QVariantMap values)
    {
        // Any ShopID already in values is replaced by the given shop's.
        values.insert(QStringLiteral("ShopID"), shop.ShopID);
        return App::appendRow(App::db(), QStringLiteral("ItemInfo"), values);
    }

    // A picture file in the shop's folder (or the item's, for per-item shops).
    QString addPicture(const App::TShop &shop, const QString &name, const QByteArray &bytes,
                       const QString &itemId = QString())
    {
        QString dir = path(QStringLiteral("data/") + shop.ShopID + u'/');
        if (!itemId.isEmpty())
            dir += itemId + u'/';
        QDir().mkpath(dir);
        QFile f(dir + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir + name;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace ExportTest
