/*
 * Builds, once on first call, the two JD job kinds (category and item addresses), each with its
 * label, number and name prefix.
 */
#include "JobKinds.h"

namespace Jd {

const QList<Download::DownItemKind> &jobKinds()
{
    using Download::ShopTypeJD;
    static const QList<Download::DownItemKind> all = {
        {ShopTypeJD, KindCategory, QStringLiteral("按分类链接"), 401, QStringLiteral("京东分类-")},
        {ShopTypeJD, KindItems, QStringLiteral("按宝贝链接"), 402, QStringLiteral("京东商品-")},
    };
    return all;
}

} // namespace Jd
