/*
 * Connects JD to the marketplace engine. It describes the JD dialog tab with its two fields,
 * supplies the JD job kinds, sets the option defaults, declares the JD command-line flags and
 * builds a DownloadThread for a run. The dialog, the defaults and the flags all write the same two
 * Fields keys, the picture folder and style correction, so every way of starting a run fills in
 * the same options.
 */
#include "JdMarket.h"

#include "DownloadThread.h"
#include "ItemParser.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "download/AddressFlag.h"
#include "download/CommandFlags.h"
#include "web/TextUtils.h"


namespace Jd {

using Download::DownItemOptions;

namespace {

using Flag = Download::EngineFlag;
using FlagState = Download::EngineFlagState;

const QList<Flag> &ownFlags()
{
    // Built once, on first use. Each flag's lambda edits the FlagState and returns an error text,
    // which is empty on success.
    static const QList<Flag> all = {
        {"jd-category", "URL|FILE",
         "JD category, search result (search.jd.com/Search?keyword=...) or shop addresses (按分类链接; for a whole "
         "shop give its all-items page); an address or a file of them, one a line; may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindCategory, v); }},
        {"jd-item", "URL|FILE", "JD item addresses (按宝贝链接); may repeat",
         [](FlagState &s, const QString &v) { return Download::addKindAddresses(s, KindItems, v); }},
        {"jd-pic-dir", "DIR", "JD picture size folder (图片目录) [n12]",
         [](FlagState &s, const QString &v) {
             // The value is accepted only when PictureFolder leaves its trimmed form unchanged.
             // Because PictureFolder substitutes n12 for blank or non-ASCII-alphanumeric input,
             // "n5" passes, while "n5/x" or a blank value is refused.
             if (PictureFolder(v) != Web::Trim(v))
                 return QStringLiteral("--jd-pic-dir: a folder name of letters and digits, such as n12");
             s.o.Fields.insert(DownloadThread::kPicDirField, Web::Trim(v));
             return QString();
         }},
        {"jd-keep-style", "", "JD: keep the description's style sheet as it is (自动修正模板样式 off)",
         [](FlagState &s, const QString &) {
             // This flag takes no value and writes "0", the opposite of the "1" that setDefaults
             // stores.
             s.o.Fields.insert(DownloadThread::kCorrectStyleField, QStringLiteral("0"));
             return QString();
         }},
    };
    return all;
}

} // namespace

Download::Marketplace::DialogTab JdMarket::dialogTab() const
{
    Download::Marketplace::DialogTab tab;
    tab.shopType = Download::ShopTypeJD;
    tab.caption = QStringLiteral("下载京东商品");
    tab.tabName = QStringLiteral("tsJD");
    tab.kindsName = QStringLiteral("rgJDDtype");
    tab.listName = QStringLiteral("mmoJDUrlList");
    tab.hint = QStringLiteral("下载整店：请粘贴店铺“全部商品”页的链接，选择“按分类链接”。");
    // The picture-folder field shows n12 by default, the same value setDefaults stores.
    tab.fields = {{DownloadThread::kPicDirField, QStringLiteral("图片目录:"), QStringLiteral("n12")},
                  {DownloadThread::kCorrectStyleField, QStringLiteral("自动修正模板样式"), {}, true, true}};
    tab.addressKind = KindItems;
    return tab;
}

QList<Download::DownItemKind> JdMarket::jobKinds() const
{
    return Jd::jobKinds();
}

void JdMarket::setDefaults(DownItemOptions &o) const
{
    o.ShopType = Download::ShopTypeJD;
    // The dialog's defaults of the JD fields.
    o.Fields.insert(DownloadThread::kPicDirField, QStringLiteral("n12"));
    // These match the dialog's defaults: n12 for the picture folder and "1" for style correction
    // on.
    o.Fields.insert(DownloadThread::kCorrectStyleField, QStringLiteral("1"));
    Download::loadCookieSettings(o);
}

const QList<Download::EngineFlag> &JdMarket::flags() const
{
    return ownFlags();
}

QString JdMarket::flagsName() const
{
    return QStringLiteral("JD download");
}

QString JdMarket::oneKindProblem() const
{
    return QStringLiteral("give exactly one of --jd-category, --jd-item");
}

std::unique_ptr<Download::TDownItemThr> JdMarket::thread(const DownItemOptions &o) const
{
    return std::make_unique<DownloadThread>(o);
}

} // namespace Jd
