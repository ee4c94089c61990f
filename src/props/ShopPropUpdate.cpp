#include "props/ShopPropUpdate.h"

#include "app/Database.h"
#include "app/ItemStore.h"

namespace Props {

namespace {

// Every row of the shop in id order through `update`; the changed rows are
// written together at the end.
ShopUpdateResult updateRows(App::Database &db, const QString &shopId, const QStringList &columns,
                            const std::function<ItemChanges(const QVariantMap &)> &update, const ShopUpdateHooks &hooks)
{
    auto log = [&](const QString &line) {
        if (hooks.log)
            hooks.log(line);
    };
    ShopUpdateResult result;
    App::ItemStore store(db);
    QHash<qint64, App::ItemChanges> changes;
    // The store gives names as the table spells them; the update reads them as it spells them.
    QHash<QString, QString> canonical;
    for (const QString &c : columns)
        canonical.insert(c.toLower(), c);
    log(QStringLiteral("正在更新宝贝的属性..."));
    store.forEachOfShop(shopId, QStringList(columns) << QStringLiteral("id"), [&](const QVariantMap &stored) {
        if (hooks.stopped && hooks.stopped()) {
            log(QStringLiteral("线程被终止..."));
            result.stopped = true;
            return false;
        }
        ++result.items;
        QVariantMap row;
        for (auto c = stored.constBegin(); c != stored.constEnd(); ++c)
            row.insert(canonical.value(c.key().toLower(), c.key()), c.value());
        log(QStringLiteral("正在更新第 ") + QString::number(result.items) + QStringLiteral(" 个宝贝的属性..."));
        const ItemChanges c = update(row);
        if (!c.isEmpty())
            changes.insert(row.value(QStringLiteral("id")).toLongLong(), c);
        return true;
    });
    // Rows worked out before a stop are still written: each stands on its own.
    store.update(changes);
    result.changed = int(changes.size());
    if (!result.stopped)
        log(QStringLiteral("更新宝贝属性完成！"));
    return result;
}

} // namespace

ShopUpdateResult updateShopProperties(App::Database &db, const QString &shopId, const UpdateOptions &options,
                                      const ShopUpdateHooks &hooks)
{
    PropertyStore tables(db);
    QHash<qint64, CategorySet> sets;   // items of one category need not be neighbours
    return updateRows(db, shopId, updateInputColumns(), [&](const QVariantMap &row) {
        const qint64 cid = row.value(QStringLiteral("category")).toString().trimmed().toLongLong();
        auto it = sets.find(cid);
        if (it == sets.end())
            it = sets.insert(cid, cid > 0 ? tables.load(cid) : CategorySet());
        return updateItemProperties(*it, row, options);
    }, hooks);
}

ShopUpdateResult updateShopPropertiesAlibaba(App::Database &db, const QString &shopId, const ShopUpdateHooks &hooks)
{
    const WebNameSet names = PropertyStore(db).webNames(1);
    return updateRows(db, shopId, alibabaInputColumns(),
                      [&](const QVariantMap &row) { return updateItemPropertiesAlibaba(names, row); }, hooks);
}

ShopUpdateResult updateShopPropertiesTaobaoWeb(App::Database &db, const QString &shopId, const ShopUpdateHooks &hooks)
{
    const WebNameSet names = PropertyStore(db).webNames(0);
    const WebValueSet values = WebValueSet::load(db, 0);
    return updateRows(db, shopId, taobaoWebInputColumns(),
                      [&](const QVariantMap &row) { return updateItemPropertiesTaobaoWeb(names, values, row); }, hooks);
}

} // namespace Props
