/*
 * Holds the shop list read through ShopStore and presents it as a flat Qt list model. reload or
 * clear resets the rows. data() derives each node's text, tooltip and platform icon from the
 * stored TShop. setIcons, setItemCount and renameShop patch rows in place and signal dataChanged.
 * The set of names shared by several shops is recomputed whenever names can change, because it
 * decides which nodes get a download-time tooltip. Renames write to the database before touching
 * the rows; deletes only write and leave the reload to the caller.
 */
#include "app/ShopTreeModel.h"

#include "app/Database.h"
#include "app/ShopStore.h"

#include <QRegularExpression>

namespace App {

namespace {
// Upper bound, in characters, for a trimmed shop name accepted by isValidShopName.
constexpr int kMaxShopName = 100;
// Position in the list passed to setIcons whose pixmaps become the Selected mode of every composed
// icon.
constexpr int kSelectedIcon = 3;
} // namespace

ShopTreeModel::ShopTreeModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ShopTreeModel::setIcons(const QList<QIcon> &icons)
{
    m_icons.clear();
    // With fewer than four icons m_icons stays empty, so data() returns no decoration for any
    // node.
    if (icons.size() <= kSelectedIcon)
        return;
    // Every node shows icon 3 while selected, whatever its platform.
    const QIcon &selected = icons.at(kSelectedIcon);
    for (const QIcon &normal : icons) {
        QIcon composed;
        // Each size the normal icon offers gets a Normal pixmap and a Selected pixmap, the latter
        // taken from icon 3 at that same size.
        for (const QSize &size : normal.availableSizes()) {
            composed.addPixmap(normal.pixmap(size), QIcon::Normal);
            composed.addPixmap(selected.pixmap(size), QIcon::Selected);
        }
        m_icons << composed;
    }
    if (!m_shops.isEmpty())
        emit dataChanged(index(0), index(int(m_shops.size()) - 1), {Qt::DecorationRole});
}

QString ShopTreeModel::reload(Database &db)
{
    // The model stays in reset until both the list and the shared names are rebuilt, so views
    // never see rows without their tooltip data.
    beginResetModel();
    m_shops.clear();
    QString error;
    try {
        // On a DbError the list stays cleared, the tree shows no nodes and the message is
        // returned; otherwise the empty string is returned.
        m_shops = ShopStore(db).list();
    } catch (const DbError &e) {
        error = e.message();
    }
    findSharedNames();
    endResetModel();
    return error;
}

void ShopTreeModel::findSharedNames()
{
    QSet<QString> seen;
    m_sharedNames.clear();
    // A name goes into m_sharedNames on its second sighting; shops named A, B, A give {A}.
    for (const TShop &s : std::as_const(m_shops)) {
        if (seen.contains(s.ShopName))
            m_sharedNames.insert(s.ShopName);
        seen.insert(s.ShopName);
    }
}

QString ShopTreeModel::toolTip(int row) const
{
    const TShop &s = m_shops.at(row);
    if (!m_sharedNames.contains(s.ShopName) || !s.DownloadTime.isValid())
        return {};
    // In the label the date was cut off by the narrow tree.
    return QStringLiteral("下载时间：") + downloadTimeText(s.DownloadTime);
}

QString ShopTreeModel::downloadTimeText(const QDateTime &time, const QLocale &locale)
{
    if (!time.isValid())
        return {};
    if (locale.language() == QLocale::C)
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Drops the time-zone specifier together with the whitespace before it, so "HH:mm:ss t"
    // becomes "HH:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(time.time(), timeFormat.trimmed());
}

void ShopTreeModel::setItemCount(const QString &shopId, int count)
{
    // Every row with this key is updated; only DisplayRole is signalled, because the count appears
    // only in nodeText.
    for (int i = 0; i < m_shops.size(); ++i) {
        if (m_shops.at(i).ShopID != shopId)
            continue;
        m_shops[i].ItemCount = count;
        emit dataChanged(index(i), index(i), {Qt::DisplayRole});
    }
}

void ShopTreeModel::clear()
{
    beginResetModel();
    m_shops.clear();
    m_sharedNames.clear();
    endResetModel();
}

int ShopTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shops.size());
}

QVariant ShopTreeModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of other models and indexes with a parent, since the list has one level.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TShop &s = m_shops.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return nodeText(s);
    case Qt::ToolTipRole: {
        const QString tip = toolTip(index.row());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole: {
        const int i = iconIndex(s.ShopType2);
        // iconIndex can return 4, so a JD node needs at least five icons; with a shorter list it
        // shows no icon.
        return i < m_icons.size() ? QVariant(m_icons.at(i)) : QVariant();
    }
    case ShopIdRole:
        return s.ShopID;
    case PlatformRole:
        return s.ShopType2;
    }
    return {};
}

Qt::ItemFlags ShopTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString ShopTreeModel::nodeText(const TShop &shop)
{
    return shop.ShopName + QStringLiteral(" [") + QString::number(shop.ItemCount) + QLatin1Char(']');
}

int ShopTreeModel::iconIndex(int platform)
{
    switch (platform) {
    case PlatformAlibaba:
        return 1;
    case PlatformPaiPai:
        return 2;
    case PlatformJD:
        return 4;
    default:
        return 0;
    }
}

bool ShopTreeModel::isValidShopName(const QString &trimmed)
{
    return !trimmed.isEmpty() && trimmed.size() <= kMaxShopName;
}

ShopTreeModel::RenameResult ShopTreeModel::renameShop(Database &db, int row, const QString &answer)
{
    const QString name = answer.trimmed();
    if (!isValidShopName(name))
        return RenameResult::Invalid;
    // row must be a valid row of the model.
    const TShop &target = m_shops.at(row);
    if (name == target.ShopName)
        return RenameResult::Unchanged;
    // The key is copied before the rows are rewritten. ShopStore::rename runs first, so a DbError
    // it throws leaves the model unchanged.
    const QString key = target.ShopID;
    ShopStore(db).rename(key, name);
    for (int i = 0; i < m_shops.size(); ++i) {
        if (m_shops.at(i).ShopID != key)
            continue;
        m_shops[i].ShopName = name;
    }
    // A new name may part two shops or make a pair.
    findSharedNames();
    if (!m_shops.isEmpty())
        emit dataChanged(index(0), index(int(m_shops.size()) - 1), {Qt::DisplayRole, Qt::ToolTipRole});
    return RenameResult::Renamed;
}

void ShopTreeModel::deleteShop(Database &db, const QString &shopId)
{
    // The model's rows still show the deleted shop until the caller reloads.
    ShopStore(db).remove(shopId);
}

} // namespace App
