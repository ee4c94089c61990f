// The one place that names each marketplace's own files.
#include "Marketplaces.h"

#include "download/markets/1688/AlibabaMarket.h"
#include "download/markets/jd/JdMarket.h"
#include "download/taobao/TaobaoAccounts.h"
#include "download/taobao/TaobaoMarket.h"

namespace Download {

const QList<const Marketplace *> &marketplaces()
{
    // Stateless and constant: nothing here outlives anything it refers to.
    static const Taobao::TaobaoMarket taobao;
    static const Ali1688::AlibabaMarket ali1688;
    static const Jd::JdMarket jd;
    static const QList<const Marketplace *> all{&taobao, &ali1688, &jd};
    return all;
}

const QList<PlannedTab> &plannedTabs()
{
    static const QList<PlannedTab> all = [] {
        Marketplace::DialogTab paipai;
        paipai.shopType = ShopTypePaiPai;
        paipai.caption = QStringLiteral("下载拍拍商品");
        paipai.tabName = QStringLiteral("tsDownPaiPai");
        paipai.kindsName = QStringLiteral("rgPPDType");
        paipai.listName = QStringLiteral("mmoPPURLList");
        paipai.addressKind = 2;
        paipai.countKind = 3;
        paipai.hiddenUnlessAsked = true;

        Marketplace::DialogTab english;
        english.shopType = ShopTypeAliEnglish;
        english.caption = QStringLiteral("阿里巴巴英文版");
        english.tabName = QStringLiteral("tsAliEN");
        english.kindsName = QStringLiteral("rgAlienDownType");
        english.listName = QStringLiteral("mmoAlienURLList");
        english.hint = QStringLiteral("店铺地址如：https://xxxx.en.alibaba.com/");

        return QList<PlannedTab>{
            {paipai,
             {{ShopTypePaiPai, 0, QStringLiteral("按整店下载"), 300, QStringLiteral("拍拍整店-")},
              {ShopTypePaiPai, 1, QStringLiteral("按分类地址"), 301, QStringLiteral("拍拍分类-")},
              {ShopTypePaiPai, 2, QStringLiteral("按宝贝地址"), 302, QStringLiteral("拍拍商品地址-")},
              {ShopTypePaiPai, 3, QStringLiteral("按搜索结果"), 302, QStringLiteral("拍拍搜索结果-")}}},
            {english,
             {{ShopTypeAliEnglish, 0, QStringLiteral("按整店"), 210, QStringLiteral("阿里英文站-")},
              {ShopTypeAliEnglish, 1, QStringLiteral("按分类地址"), 211, QStringLiteral("阿里英文站分类-")},
              {ShopTypeAliEnglish, 2, QStringLiteral("按宝贝地址"), 202, QStringLiteral("阿里英文站商品地址-")}}},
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
