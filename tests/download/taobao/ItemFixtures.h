#pragma once
// Saved item pages and answers under tests/data/taobao/items.
#include "QtPrint.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/taobao/DownloadOptions.h"

#include <QFile>
#include <QString>

inline QString itemFixture(const QString &name)
{
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/taobao/items/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A list shop row in the current program folder, made the run's shop.
inline App::TShop useNewItemShop(Taobao::RunContext &ctx)
{
    App::NewShop shop;
    shop.ShopName = QStringLiteral("宝贝列表");
    shop.ShopType = 6;
    const App::TShop made = App::ShopStore(App::db()).create(shop);
    ctx.shop.ShopID = made.ShopID;
    ctx.shop.DataPath = App::ensureShopDataDir(made.ShopID);
    ctx.shop.LogPath = App::ensureShopLogDir(made.ShopID);
    return made;
}
