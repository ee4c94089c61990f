#include "JdMarket.h"

#include "DownloadThread.h"
#include "ItemParser.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "app/PicturePool.h"
#include "download/AddressFlag.h"
#include "download/CommandFlags.h"
#include "web/TextUtils.h"

#include <algorithm>

namespace Jd {

using Download::DownItemOptions;

namespace {

struct FlagState {
    DownItemOptions &o;
    int kinds = 0;
    int lastKind = -1;
};

using Flag = Download::CommandFlag<FlagState>;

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
        {"jd-category", "URL|FILE",
         "JD category, search result (search.jd.com/Search?keyword=...) or shop addresses (按分类链接; for a whole "
         "shop give its all-items page); an address or a file of them, one a line; may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, KindCategory, v); }},
        {"jd-item", "URL|FILE", "JD item addresses (按宝贝链接); may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, KindItems, v); }},
        {"jd-pic-dir", "DIR", "JD picture size folder (图片目录) [n12]",
         [](FlagState &s, const QString &v) {
             if (PictureFolder(v) != Web::Trim(v))
                 return QStringLiteral("--jd-pic-dir: a folder name of letters and digits, such as n12");
             s.o.Fields.insert(DownloadThread::kPicDirField, Web::Trim(v));
             return QString();
         }},
        {"jd-keep-style", "", "JD: keep the description's style sheet as it is (自动修正模板样式 off)",
         [](FlagState &s, const QString &) {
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
    tab.fields = {{DownloadThread::kPicDirField, QStringLiteral("图片目录:"), QStringLiteral("n12")},
                  {DownloadThread::kCorrectStyleField, QStringLiteral("自动修正模板样式"), {}, true, true}};
    tab.addressKind = KindItems;
    return tab;
}

QList<Download::DownItemKind> JdMarket::jobKinds() const
{
    return Jd::jobKinds();
}

std::unique_ptr<Download::CommonOptions> JdMarket::newOptions() const
{
    auto o = std::make_unique<DownItemOptions>();
    o->ShopType = Download::ShopTypeJD;
    // The dialog's defaults of the JD fields.
    o->Fields.insert(DownloadThread::kPicDirField, QStringLiteral("n12"));
    o->Fields.insert(DownloadThread::kCorrectStyleField, QStringLiteral("1"));
    Download::loadCookieSettings(*o);
    return o;
}

void JdMarket::declareFlags(QCommandLineParser &parser) const
{
    Download::declareFlags(parser, flags());
}

QString JdMarket::readFlags(const QCommandLineParser &parser, Download::CommonOptions &options, QTextStream &) const
{
    // The shared flags this job has an option for; any other (another
    // marketplace's, or one the dialog lacks) is refused, not ignored.
    static const QStringList shared{"market", "no-browser", "speed", "only-title-url", "one-pic", "max-width",
                                    "no-pic",  "program-dir", "h",    "help"};
    for (const QString &name : parser.optionNames()) {
        const bool own = std::any_of(flags().cbegin(), flags().cend(), [&name](const Flag &f) { return f.name == name; });
        if (!own && !shared.contains(name))
            return QStringLiteral("--") + name + QStringLiteral(" is no option of the JD download");
    }
    FlagState s{static_cast<DownItemOptions &>(options)};
    if (QString problem = Download::applyFlags(parser, flags(), s); !problem.isEmpty())
        return problem;
    if (s.kinds != 1)
        return QStringLiteral("give exactly one of --jd-category, --jd-item");
    return {};
}

QString JdMarket::checkOptions(Download::CommonOptions &options) const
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

std::unique_ptr<App::Job> JdMarket::crawl(const Download::CommonOptions &options, Web::Browser *browser) const
{
    auto job = std::make_unique<DownloadThread>(static_cast<const DownItemOptions &>(options));
    job->setBrowser(browser);
    return job;
}

std::unique_ptr<App::Job> JdMarket::resumeCrawl(qint64 runId, Web::Browser *browser) const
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

int JdMarket::picturesRunning() const
{
    return App::PicturePool::instance().running();
}

void JdMarket::waitForPictures() const
{
    if (App::PicturePool::instance().running() > 0)
        App::PicturePool::instance().waitForIdle();
}

} // namespace Jd
