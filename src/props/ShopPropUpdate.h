#pragma once
// Runs the item property update over every row of a shop (checked or not), in
// id order, reading each category's property set once, and writes all changed
// rows in one transaction.
#include "props/PropUpdate.h"

#include <QString>
#include <functional>

namespace App {
class Database;
}

namespace Props {

struct ShopUpdateHooks {
    std::function<void(const QString &)> log;   // may be empty
    std::function<bool()> stopped;              // may be empty
};

struct ShopUpdateResult {
    int items = 0;     // rows visited
    int changed = 0;   // rows written
    bool stopped = false;
};

// Throws App::DbError when the rows cannot be read or written (nothing is written then).
ShopUpdateResult updateShopProperties(App::Database &db, const QString &shopId, const UpdateOptions &options,
                                      const ShopUpdateHooks &hooks = {});
// The Alibaba package form, from the publish-page names of the Alibaba target.
ShopUpdateResult updateShopPropertiesAlibaba(App::Database &db, const QString &shopId, const ShopUpdateHooks &hooks = {});
// The Taobao form from the publish-page tables of the Taobao target.
ShopUpdateResult updateShopPropertiesTaobaoWeb(App::Database &db, const QString &shopId, const ShopUpdateHooks &hooks = {});

} // namespace Props
