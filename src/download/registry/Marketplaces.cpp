// The one place that names each marketplace's own files.
#include "Marketplaces.h"

#include "download/markets/1688/AlibabaMarket.h"
#include "download/markets/aliEn/AliEnMarket.h"
#include "download/markets/paipai/PaiPaiMarket.h"
#include "download/taobao/TaobaoAccounts.h"
#include "download/taobao/TaobaoMarket.h"

namespace Download {

const QList<const Marketplace *> &marketplaces()
{
    // Stateless and constant: nothing here outlives anything it refers to.
    static const Taobao::TaobaoMarket taobao;
    static const Ali1688::AlibabaMarket ali1688;
    static const PaiPai::PaiPaiMarket paipai;
    static const AliEn::AliEnMarket aliEnglish;
    static const QList<const Marketplace *> all{&taobao, &ali1688, &paipai, &aliEnglish};
    return all;
}

const QList<PlannedTab> &plannedTabs()
{
    static const QList<PlannedTab> all = [] {
        Marketplace::DialogTab jd;
        jd.shopType = ShopTypeJD;
        jd.caption = QStringLiteral("下载京东商品");
        jd.tabName = QStringLiteral("tsJD");
        jd.kindsName = QStringLiteral("rgJDDtype");
        jd.listName = QStringLiteral("mmoJDUrlList");
        jd.fields = {{QStringLiteral("edtJDPicDir"), QStringLiteral("图片目录:"), QStringLiteral("n12")},
                     {QStringLiteral("chkCorrectJDStyle"), QStringLiteral("自动修正模板样式"), {}, true, true}};

        return QList<PlannedTab>{
            {jd,
             {{ShopTypeJD, 0, QStringLiteral("按分类链接"), 401, QStringLiteral("京东分类-")},
              {ShopTypeJD, 1, QStringLiteral("按宝贝链接"), 402, QStringLiteral("京东商品-")}},
             QStringLiteral("btnJD")},
        };
    }();
    return all;
}

const Marketplace *marketplace(const QString &id)
{
    for (const Marketplace *m : marketplaces())
        if (m->id() == id)
            return m;
    return nullptr;
}

std::shared_ptr<const Web::Accounts> accountService()
{
    return std::make_shared<const Taobao::TaobaoAccounts>();
}

} // namespace Download
