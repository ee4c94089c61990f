/*
 * Merges checked shops into one and deletes shops. It also supplies the refusal and confirmation
 * texts shown before each action. mergeTarget picks the shop that survives, and mergeShops
 * repoints the item rows and drops the other shop rows. deleteShops removes shops through
 * ShopStore, and each of these two writers commits its Transaction only after the whole loop.
 */
#include "edit/ShopMerge.h"

#include "app/Database.h"
#include "app/ShopStore.h"

namespace Edit {

QString mergeTarget(const QStringList &checked, MergeDirection direction)
{
    if (checked.isEmpty())
        return {};
    // An empty list gives an empty id.
    return direction == MergeDirection::Up ? checked.first() : checked.last();
}

std::optional<QString> mergeProblem(const QStringList &checked)
{
    if (checked.size() < 2)
        return QStringLiteral("勾选的店铺数量小于两个，无需合并!");
    return std::nullopt;
}

QString mergeQuestion(int count)
{
    return QStringLiteral("您确认要将所选的 %1 个店铺合并到一起吗？").arg(count);
}

std::optional<QString> deleteProblem(const QStringList &checked)
{
    if (checked.isEmpty())
        return QStringLiteral("您未勾选任何店铺!");
    return std::nullopt;
}

QString deleteQuestion(int count)
{
    return QStringLiteral("您确认您要删除所勾选的 %1 个店铺以及其所有宝贝吗？").arg(count);
}

int mergeShops(const QString &target, const QStringList &checked)
{
    App::Database &db = App::db();
    App::Transaction t(db);
    int moved = 0;
    for (const QString &shopId : checked) {
        // The target keeps its own shop row, and a target missing from checked still receives
        // every checked shop's items.
        if (shopId == target)
            continue;
        db.exec(QStringLiteral("UPDATE ItemInfo SET ShopID=? WHERE ShopID=?"), {target, shopId});
        // changes() is read straight after the UPDATE, so it counts the moved item rows before the
        // DELETE runs.
        moved += db.changes();
        db.exec(QStringLiteral("DELETE FROM ShopInfo WHERE ShopID=?"), {shopId});
    }
    t.commit();
    return moved;
}

int deleteShops(const QStringList &shopIds, const std::function<void(int index)> &done)
{
    App::Database &db = App::db();
    App::Transaction t(db);
    int items = 0;
    for (int i = 0; i < shopIds.size(); ++i) {
        // Items are counted before the shop is removed, while its rows still exist.
        items += db.scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE ShopID=?"), {shopIds[i]}).toInt();
        App::ShopStore(db).remove(shopIds[i]);
        if (done)
            done(i);
    }
    t.commit();
    return items;
}

QString mergeCaption(int index, const App::TShop &shop)
{
    return QString::number(index + 1) + QStringLiteral("、 ") + shop.ShopName;
}

} // namespace Edit
