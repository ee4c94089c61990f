/*
 * Builds the four PaiPai job kinds once, in Kind order; each row holds the shop type, the kind,
 * its caption, a shop code and a name prefix, and the returned reference stays valid for the whole
 * run.
 */
#include "JobKinds.h"

namespace PaiPai {

const QList<Download::DownItemKind> &jobKinds()
{
    using Download::ShopTypePaiPai;
    // Search results share the shop code of item addresses.
    static const QList<Download::DownItemKind> all = {
        {ShopTypePaiPai, KindShop, QStringLiteral("按整店下载"), 300, QStringLiteral("拍拍整店-")},
        {ShopTypePaiPai, KindCategory, QStringLiteral("按分类地址"), 301, QStringLiteral("拍拍分类-")},
        {ShopTypePaiPai, KindItems, QStringLiteral("按宝贝地址"), 302, QStringLiteral("拍拍商品地址-")},
        {ShopTypePaiPai, KindSearch, QStringLiteral("按搜索结果"), 302, QStringLiteral("拍拍搜索结果-")},
    };
    return all;
}

} // namespace PaiPai
