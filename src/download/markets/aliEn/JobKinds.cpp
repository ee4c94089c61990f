#include "JobKinds.h"

namespace AliEn {

const QList<Download::DownItemKind> &jobKinds()
{
    using Download::ShopTypeAliEnglish;
    // Item addresses share the shop code of 1688 item addresses.
    static const QList<Download::DownItemKind> all = {
        {ShopTypeAliEnglish, KindShop, QStringLiteral("按整店"), 210, QStringLiteral("阿里英文站-")},
        {ShopTypeAliEnglish, KindCategory, QStringLiteral("按分类地址"), 211, QStringLiteral("阿里英文站分类-")},
        {ShopTypeAliEnglish, KindItems, QStringLiteral("按宝贝地址"), 202, QStringLiteral("阿里英文站商品地址-")},
    };
    return all;
}

} // namespace AliEn
