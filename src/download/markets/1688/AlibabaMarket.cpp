/*
 * Describes the 1688 marketplace to the shared download engine: the dialog tab's names, the job
 * kinds, the default options, the command-line flags and the thread that runs a download. Each
 * flag's handler either adds its addresses through Download::addKindAddresses with its own number,
 * or sets one option and returns an empty string.
 */
#include "AlibabaMarket.h"
#include "JobKinds.h"

#include "DownloadThread.h"
#include "Hosts.h"
#include "app/AppPath.h"
#include "download/AddressFlag.h"
#include "download/CommandFlags.h"
#include "download/DownItemOptions.h"
#include "download/EngineMarket.h"


namespace Ali1688 {

using Download::DownItemOptions;

namespace {

using Flag = Download::EngineFlag;
using FlagState = Download::EngineFlagState;

const QList<Flag> &ownFlags()
{
    // A function-local static, so the list is built once on first use and the same list is
    // returned every time.
    static const QList<Flag> all = {
        {"ali-shop", "URL|FILE", "1688 whole shops (按整店下载): a shop address or a file of them, one a line; may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, 0, v); }},
        {"ali-category", "URL|FILE",
         "1688 shop category or offer list addresses, and offer-search result addresses on " + kSearchHost
             + " (按分类地址); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, 1, v); }},
        {"ali-item", "URL|FILE", "1688 item addresses (按宝贝地址); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, 2, v); }},
        {"ali-separate", "", "1688 whole shops: one shop in the database per shop address (分开保存)",
         [](FlagState &s, const QString &) { s.o.MultiSave = true; return QString(); }},
        {"ali-custom-desc", "", "1688: add the custom-area description (下载自定义区域宝贝描述)",
         [](FlagState &s, const QString &) { s.o.DownloadCustomAreaDesc = true; return QString(); }},
    };
    return all;
}

} // namespace

Download::Marketplace::DialogTab AlibabaMarket::dialogTab() const
{
    Download::Marketplace::DialogTab tab;
    tab.shopType = Download::ShopType1688;
    tab.caption = QStringLiteral("下载阿里巴巴商品");
    tab.tabName = QStringLiteral("tsDownAli");
    tab.kindsName = QStringLiteral("rgAliDType");
    tab.listName = QStringLiteral("mmoAliURLList");
    tab.offersSplitSave = true;
    tab.addressKind = 2;
    return tab;
}

QList<Download::DownItemKind> AlibabaMarket::jobKinds() const
{
    return Ali1688::jobKinds();
}

void AlibabaMarket::setDefaults(DownItemOptions &o) const
{
    o.ShopType = Download::ShopType1688;
    // ShopType is set before the cookie settings are loaded onto the same options.
    Download::loadCookieSettings(o);
}

const QList<Download::EngineFlag> &AlibabaMarket::flags() const
{
    return ownFlags();
}

QString AlibabaMarket::flagsName() const
{
    return QStringLiteral("1688 download");
}

QString AlibabaMarket::oneKindProblem() const
{
    // Returns the message that names all three address flags.
    return QStringLiteral("give exactly one of --ali-shop, --ali-category, --ali-item");
}

std::unique_ptr<Download::TDownItemThr> AlibabaMarket::thread(const DownItemOptions &o) const
{
    // Each call makes a new DownloadThread for the given options, owned by the caller.
    return std::make_unique<DownloadThread>(o);
}

} // namespace Ali1688
