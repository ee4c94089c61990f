// The one place that names each marketplace's own files.
#include "Marketplaces.h"

#include "download/markets/1688/AlibabaMarket.h"
#include "download/markets/aliEn/AliEnMarket.h"
#include "download/markets/jd/JdMarket.h"
#include "download/markets/paipai/PaiPaiMarket.h"
#include "download/sites/amazon/AmazonMarket.h"
#include "download/sites/custom/CustomMarket.h"
#include "download/sites/mytime51/MyTimeMarket.h"
#include "download/taobao/TaobaoAccounts.h"
#include "download/taobao/TaobaoMarket.h"

namespace Download {

const QList<const Marketplace *> &marketplaces()
{
    // Stateless and constant: nothing here outlives anything it refers to.
    static const Taobao::TaobaoMarket taobao;
    static const Ali1688::AlibabaMarket ali1688;
    static const Jd::JdMarket jd;
    static const PaiPai::PaiPaiMarket paipai;
    static const AliEn::AliEnMarket aliEnglish;
    static const MyTime::MyTimeMarket mytime;
    static const Amazon::AmazonMarket amazon;
    static const Custom::CustomMarket custom;
    static const QList<const Marketplace *> all{&taobao, &ali1688, &jd, &paipai, &aliEnglish, &mytime, &amazon, &custom};
    return all;
}

const QList<PlannedTab> &plannedTabs()
{
    // Every platform of the window is registered; a coming one is listed here first.
    static const QList<PlannedTab> none;
    return none;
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
