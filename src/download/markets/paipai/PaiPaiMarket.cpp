/*
 * Connects PaiPai to the download engine through the dialog tab, the four job kinds, the
 * command-line flags and the thread factory. Each address flag adds its value to one kind through
 * addKindAddresses, and --pp-count sets DownItemCount. checkFlags then rejects --pp-count outside
 * a search job, and thread() builds a DownloadThread from the final options.
 */
#include "PaiPaiMarket.h"

#include "DownloadThread.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "download/CommandFlags.h"
#include "download/DownItemOptions.h"
#include "download/EngineMarket.h"


namespace PaiPai {

using Download::DownItemOptions;

namespace {

using Flag = Download::EngineFlag;
using FlagState = Download::EngineFlagState;

const QList<Flag> &ownFlags()
{
    static const QList<Flag> all = {
        {"pp-shop", "URL|FILE", "PaiPai whole shops (按整店下载): a shop address or a file of them, one a line; may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindShop, v); }},
        {"pp-category", "URL|FILE", "PaiPai shop category addresses (按分类地址); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindCategory, v); }},
        {"pp-item", "URL|FILE", "PaiPai item addresses (按宝贝地址); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindItems, v); }},
        {"pp-search", "URL|FILE",
         "PaiPai search result addresses (按搜索结果); items stored before or met twice are skipped; may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindSearch, v); }},
        {"pp-count", "N", "PaiPai search results: stop after N saved items (下载数量) [100000]",
         [](FlagState &s, const QString &v) {
             bool ok = false;
             const int n = v.toInt(&ok);
             // "250" sets a count of 250, while "0", "-3" or "ten" are refused with this message
             // and leave DownItemCount unchanged; an empty return means the value was accepted.
             if (!ok || n < 1)
                 return QStringLiteral("--pp-count needs a number of 1 or more");
             s.o.DownItemCount = n;
             return QString();
         }},
    };
    return all;
}

} // namespace

Download::Marketplace::DialogTab PaiPaiMarket::dialogTab() const
{
    Download::Marketplace::DialogTab tab;
    tab.shopType = Download::ShopTypePaiPai;
    tab.caption = QStringLiteral("下载拍拍商品");
    tab.tabName = QStringLiteral("tsDownPaiPai");
    tab.kindsName = QStringLiteral("rgPPDType");
    tab.listName = QStringLiteral("mmoPPURLList");
    tab.addressKind = KindItems;
    tab.countKind = KindSearch;
    tab.hiddenUnlessAsked = true;
    return tab;
}

QList<Download::DownItemKind> PaiPaiMarket::jobKinds() const
{
    return PaiPai::jobKinds();
}

void PaiPaiMarket::setDefaults(DownItemOptions &o) const
{
    o.ShopType = Download::ShopTypePaiPai;
}

const QList<Download::EngineFlag> &PaiPaiMarket::flags() const
{
    return ownFlags();
}

QString PaiPaiMarket::flagsName() const
{
    return QStringLiteral("PaiPai download");
}

QString PaiPaiMarket::oneKindProblem() const
{
    return QStringLiteral("give exactly one of --pp-shop, --pp-category, --pp-item, --pp-search");
}

QString PaiPaiMarket::checkFlags(const QCommandLineParser &parser, const DownItemOptions &o) const
{
    // This runs with the parsed options, so DownType is known: --pp-count with any kind other than
    // search is an error.
    if (parser.isSet(QStringLiteral("pp-count")) && o.DownType != KindSearch)
        return QStringLiteral("--pp-count counts search results: give it with --pp-search");
    return {};
}

std::unique_ptr<Download::TDownItemThr> PaiPaiMarket::thread(const DownItemOptions &o) const
{
    // Each call builds a new DownloadThread with no parent, and ownership passes to the caller
    // through the unique_ptr.
    return std::make_unique<DownloadThread>(o);
}

} // namespace PaiPai
