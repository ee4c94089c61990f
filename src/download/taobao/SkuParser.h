#pragma once
// Sales properties (SKUs) of a Taobao/Tmall item page: property groups and
// their values from the page, prices and stock per combination from the
// page's skuMap and the SKU data answer. Pure: no network, no files; the
// pictures to fetch come back in the result.
#include "app/SkuText.h"

#include <QList>
#include <QString>

namespace Taobao {

struct SkuOptions {
    int SKUCustomValueLen = 0;   // 0 = unlimited (names are always cut to 20)
    int CustomSKUQuantity = 0;   // >= 1: fixed stock for every combination
    bool OrgPrice = false;       // keep the list price, ignore promotion prices
    bool ItemPicSep = false;     // picture names item id + "_" + pid_vid
    bool keepSingleValueEntries = false; // switch file "sku201603.txt"
};

// One SKU value picture to fetch; stored as baseName + ".jpg".
struct SkuPicture {
    QString url;
    QString baseName;
    QString pidVid;
};

struct SkuParseResult {
    App::SkuTexts texts;
    double skuPrice = 0;     // lowest positive combination price, 0 when none
    int totalStock = 0;      // sum over the purchasable combinations
    QList<SkuPicture> pictures;
};

// `itemId` names SKU pictures under ItemPicSep; callers pass it through
// safeFileName first. Never throws; missing markers give shorter texts.
SkuParseResult ParseSku(const QString &itemId, const QString &page, const QString &skuData,
                        const SkuOptions &options);

// Cuts a value name to the configured length (see SkuOptions), then to 20.
QString LimitSkuValueName(QString name, int maxLen);

} // namespace Taobao
