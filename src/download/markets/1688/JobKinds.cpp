/*
 * Lists the three 1688 job kinds once, in a static list. The second field, 0 to 2, matches the
 * DownType values that DownloadThread switches on.
 */
#include "JobKinds.h"

namespace Ali1688 {

const QList<Download::DownItemKind> &jobKinds()
{
    using Download::ShopType1688;
    static const QList<Download::DownItemKind> all = {
        {ShopType1688, 0, QStringLiteral("按整店下载"), 200, QStringLiteral("阿里巴巴整店-")},
        {ShopType1688, 1, QStringLiteral("按分类地址"), 201, QStringLiteral("阿里巴巴分类-")},
        {ShopType1688, 2, QStringLiteral("按宝贝地址"), 202, QStringLiteral("阿里巴巴商品地址-")},
    };
    return all;
}

} // namespace Ali1688
