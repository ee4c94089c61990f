/*
 * Provides the Alibaba English site's marketplace entry: the dialog tab settings, its job kinds,
 * its command-line flags and the download thread that runs a job. Each of the three flags hands
 * its URL or file value to Download::addKindAddresses together with one job kind: shop, category
 * or item. The message oneKindProblem returns asks for exactly one of these flags. setDefaults
 * marks the options as the English-site shop type, and thread builds a DownloadThread from those
 * options.
 */
#include "AliEnMarket.h"

#include "DownloadThread.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "download/CommandFlags.h"
#include "download/DownItemOptions.h"
#include "download/EngineMarket.h"


namespace AliEn {

using Download::DownItemOptions;

namespace {

using Flag = Download::EngineFlag;
using FlagState = Download::EngineFlagState;

// The list is a function-local static, built once on the first call and returned by reference, so
// flags() hands out the same list every time.
const QList<Flag> &ownFlags()
{
    static const QList<Flag> all = {
        {"ali-en-shop", "URL|FILE",
         "Alibaba English site whole shops (按整店), e.g. https://xxxx.en.alibaba.com/, or a file of them; may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindShop, v); }},
        {"ali-en-category", "URL|FILE", "Alibaba English site category addresses (按分类地址); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindCategory, v); }},
        {"ali-en-item", "URL|FILE", "Alibaba English site item addresses (按宝贝地址); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindItems, v); }},
    };
    return all;
}

} // namespace

Download::Marketplace::DialogTab AliEnMarket::dialogTab() const
{
    Download::Marketplace::DialogTab tab;
    tab.shopType = Download::ShopTypeAliEnglish;
    tab.caption = QStringLiteral("阿里巴巴英文版");
    tab.tabName = QStringLiteral("tsAliEN");
    tab.kindsName = QStringLiteral("rgAlienDownType");
    tab.listName = QStringLiteral("mmoAlienURLList");
    tab.hint = QStringLiteral("店铺地址如：https://xxxx.en.alibaba.com/");
    tab.addressKind = KindItems;
    return tab;
}

QList<Download::DownItemKind> AliEnMarket::jobKinds() const
{
    return AliEn::jobKinds();
}

void AliEnMarket::setDefaults(DownItemOptions &o) const
{
    o.ShopType = Download::ShopTypeAliEnglish;
}

const QList<Download::EngineFlag> &AliEnMarket::flags() const
{
    return ownFlags();
}

QString AliEnMarket::flagsName() const
{
    return QStringLiteral("Alibaba English site download");
}

QString AliEnMarket::oneKindProblem() const
{
    return QStringLiteral("give exactly one of --ali-en-shop, --ali-en-category, --ali-en-item");
}

std::unique_ptr<Download::TDownItemThr> AliEnMarket::thread(const DownItemOptions &o) const
{
    return std::make_unique<DownloadThread>(o);
}

} // namespace AliEn
