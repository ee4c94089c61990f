#pragma once
// The shop tree: one node per `ShopInfo` row in ascending id, text
// name + " [" + item count + "]", icon by platform code. The node list is the
// window's `ShopList`. Usable (and tested) without a window.
#include "app/Records.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QLocale>
#include <QList>
#include <QSet>

namespace App {

class Database;

class ShopTreeModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShopTreeModel)

public:
    enum Role { ShopIdRole = Qt::UserRole + 1, PlatformRole };

    explicit ShopTreeModel(QObject *parent = nullptr);

    // Icons by index: 0 Taobao and imported CSV, 1 Alibaba, 2 PaiPai, 4 JD;
    // 3 is every node's selected-state icon.
    void setIcons(const QList<QIcon> &icons);

    // The tree half of LoadData. Returns "" or the error of the shop query (the
    // tree then stays empty).
    QString reload(Database &db);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QList<TShop> &shops() const { return m_shops; }   // `ShopList`
    const TShop &shop(int row) const { return m_shops.at(row); }

    static QString nodeText(const TShop &shop);   // name + " [" + count + "]"
    // The tooltip of a node: for a name that more than one shop carries, the
    // download time, so that they can be told apart; empty otherwise.
    QString toolTip(int row) const;
    // A download time as the status bar and the tooltips show it: the
    // locale's short date and long time (no zone name); the C locale, whose
    // date reads "13 Dec 2026", gets yyyy-MM-dd HH:mm:ss.
    static QString downloadTimeText(const QDateTime &time, const QLocale &locale = QLocale::system());
    // The item count of the shop with this key changed (items deleted).
    void setItemCount(const QString &shopId, int count);
    static int iconIndex(int platform);           // 0, 1, 2 or 4

    // Rename: the answer trimmed must be 1 to 100 characters.
    enum class RenameResult { Renamed, Unchanged, Invalid };
    static bool isValidShopName(const QString &trimmed);
    // Stores the new name of the shop at `row` and shows it on every node with
    // that key. Throws DbError (nothing changes then).
    RenameResult renameShop(Database &db, int row, const QString &answer);

    // Deletes the shop row and its item rows in one transaction: both or
    // neither. A blank key also takes the rows whose key is NULL. Throws
    // DbError. The tree is not changed; the caller reloads.
    static void deleteShop(Database &db, const QString &shopId);

private:
    void findSharedNames();

    QList<TShop> m_shops;
    QSet<QString> m_sharedNames;   // names more than one shop carries
    QList<QIcon> m_icons;   // composed: normal pixmap by platform, selected pixmap icon 3
};

} // namespace App
