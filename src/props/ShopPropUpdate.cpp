#include "props/ShopPropUpdate.h"

#include "app/Database.h"
#include "app/ItemStore.h"

namespace Props {

ShopUpdateResult updateShopProperties(App::Database &db, const QString &shopId, const UpdateOptions &options,
                                      const ShopUpdateHooks &hooks)
{
    auto log = [&](const QString &line) {
        if (hooks.log)
            hooks.log(line);
    };
    ShopUpdateResult result;
    PropertyStore tables(db);
    App::ItemStore store(db);
    QHash<qint64, CategorySet> sets;   // items of one category need not be neighbours
    QHash<qint64, App::ItemChanges> changes;
    // The store gives names as the table spells them; the update reads them as it spells them.
    QHash<QString, QString> canonical;
    for (const QString &c : updateInputColumns())
        canonical.insert(c.toLower(), c);
    log(QStringLiteral("正在更新宝贝的属性..."));
    store.forEachOfShop(shopId, updateInputColumns() << QStringLiteral("id"), [&](const QVariantMap &stored) {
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
        const qint64 cid = row.value(QStringLiteral("category")).toString().trimmed().toLongLong();
        auto it = sets.find(cid);
        if (it == sets.end())
            it = sets.insert(cid, cid > 0 ? tables.load(cid) : CategorySet());
        const ItemChanges c = updateItemProperties(*it, row, options);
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

} // namespace Props
