#include "AlibabaMarket.h"
#include "JobKinds.h"

#include "DownloadThread.h"
#include "Hosts.h"
#include "app/AppPath.h"
#include "app/PicturePool.h"
#include "download/AddressFlag.h"
#include "download/CommandFlags.h"
#include "download/DownItemOptions.h"

#include <algorithm>

namespace Ali1688 {

using Download::DownItemOptions;

namespace {

struct FlagState {
    DownItemOptions &o;
    int kinds = 0;
    int lastKind = -1;
};

using Flag = Download::CommandFlag<FlagState>;

// An address, or a file of addresses one a line; every line must be an address.
QString addAddresses(FlagState &s, int kind, const QString &value)
{
    if (s.lastKind != kind) {
        ++s.kinds;
        s.lastKind = kind;
    }
    s.o.DownType = kind;
    return Download::addAddressFlag(value, &s.o.URLStr);
}

const QList<Flag> &flags()
{
    static const QList<Flag> all = {
        {"ali-shop", "URL|FILE", "1688 whole shops (按整店下载): a shop address or a file of them, one a line; may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, 0, v); }},
        {"ali-category", "URL|FILE",
         "1688 shop category or offer list addresses, and offer-search result addresses on " + kSearchHost
             + " (按分类地址); may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, 1, v); }},
        {"ali-item", "URL|FILE", "1688 item addresses (按宝贝地址); may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, 2, v); }},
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

std::unique_ptr<Download::CommonOptions> AlibabaMarket::newOptions() const
{
    auto o = std::make_unique<DownItemOptions>();
    o->ShopType = Download::ShopType1688;
    Download::loadCookieSettings(*o);
    return o;
}

void AlibabaMarket::declareFlags(QCommandLineParser &parser) const
{
    Download::declareFlags(parser, flags());
}

QString AlibabaMarket::readFlags(const QCommandLineParser &parser, Download::CommonOptions &options, QTextStream &) const
{
    // The shared flags this job has an option for; any other (another
    // marketplace's, or one the dialog lacks) is refused, not ignored.
    static const QStringList shared{"market", "no-browser", "speed", "only-title-url", "one-pic", "max-width",
                                    "no-pic",  "program-dir", "h",    "help"};
    for (const QString &name : parser.optionNames()) {
        const bool own = std::any_of(flags().cbegin(), flags().cend(), [&name](const Flag &f) { return f.name == name; });
        if (!own && !shared.contains(name))
            return QStringLiteral("--") + name + QStringLiteral(" is no option of the 1688 download");
    }
    FlagState s{static_cast<DownItemOptions &>(options)};
    if (QString problem = Download::applyFlags(parser, flags(), s); !problem.isEmpty())
        return problem;
    if (s.kinds != 1)
        return QStringLiteral("give exactly one of --ali-shop, --ali-category, --ali-item");
    return {};
}

QString AlibabaMarket::checkOptions(Download::CommonOptions &options) const
{
    DownItemOptions &o = static_cast<DownItemOptions &>(options);
    if (Download::addressLines(o.URLStr).isEmpty())
        return QStringLiteral("您还未填入要下载的分类或宝贝地址.");
    if (o.DataPath.isEmpty())
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    if (o.LogPath.isEmpty())
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    o.InteractiveBrowser = false;
    return {};
}

std::unique_ptr<App::Job> AlibabaMarket::crawl(const Download::CommonOptions &options, Web::Browser *browser) const
{
    auto job = std::make_unique<DownloadThread>(static_cast<const DownItemOptions &>(options));
    job->setBrowser(browser);
    return job;
}

std::unique_ptr<App::Job> AlibabaMarket::resumeCrawl(qint64 runId, Web::Browser *browser) const
{
    // Cookies and folders are this program folder's; the run brings the rest.
    const std::unique_ptr<Download::CommonOptions> options = newOptions();
    DownItemOptions &o = static_cast<DownItemOptions &>(*options);
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    o.InteractiveBrowser = false;
    auto job = std::make_unique<DownloadThread>(o);
    job->setResume(runId);
    job->setBrowser(browser);
    return job;
}

int AlibabaMarket::picturesRunning() const
{
    return App::PicturePool::instance().running();
}

void AlibabaMarket::waitForPictures() const
{
    if (App::PicturePool::instance().running() > 0)
        App::PicturePool::instance().waitForIdle();
}

} // namespace Ali1688
