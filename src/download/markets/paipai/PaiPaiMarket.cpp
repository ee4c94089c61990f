#include "PaiPaiMarket.h"

#include "DownloadThread.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "app/PicturePool.h"
#include "download/CommandFlags.h"
#include "download/DownItemOptions.h"

#include <QFile>
#include <QUrl>
#include <algorithm>

namespace PaiPai {

using Download::DownItemOptions;

namespace {

struct FlagState {
    DownItemOptions &o;
    int kinds = 0;
    int lastKind = -1;
};

using Flag = Download::CommandFlag<FlagState>;

bool isAddress(const QString &text)
{
    const QUrl url(text.trimmed());
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// An address, or a file of addresses one a line; every line must be an address.
QString addAddresses(FlagState &s, int kind, const QString &value)
{
    if (s.lastKind != kind) {
        ++s.kinds;
        s.lastKind = kind;
    }
    s.o.DownType = kind;
    QString text = value;
    if (!isAddress(value)) {
        QFile f(value);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("not an address and no readable file: ") + value;
        text = QString::fromUtf8(f.readAll());
    }
    for (const QString &line : Download::addressLines(text)) {
        if (!isAddress(line))
            return QStringLiteral("不是有效的地址：") + line;
        s.o.URLStr += line + u'\n';
    }
    return {};
}

const QList<Flag> &flags()
{
    static const QList<Flag> all = {
        {"pp-shop", "URL|FILE", "PaiPai whole shops (按整店下载): a shop address or a file of them, one a line; may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, KindShop, v); }},
        {"pp-category", "URL|FILE", "PaiPai shop category addresses (按分类地址); may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, KindCategory, v); }},
        {"pp-item", "URL|FILE", "PaiPai item addresses (按宝贝地址); may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, KindItems, v); }},
        {"pp-search", "URL|FILE",
         "PaiPai search result addresses (按搜索结果); items stored before or met twice are skipped; may repeat",
         [](FlagState &s, const QString &v) { return addAddresses(s, KindSearch, v); }},
        {"pp-count", "N", "PaiPai search results: stop after N saved items (下载数量) [100000]",
         [](FlagState &s, const QString &v) {
             bool ok = false;
             const int n = v.toInt(&ok);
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

std::unique_ptr<Download::CommonOptions> PaiPaiMarket::newOptions() const
{
    auto o = std::make_unique<DownItemOptions>();
    o->ShopType = Download::ShopTypePaiPai;
    return o;
}

void PaiPaiMarket::declareFlags(QCommandLineParser &parser) const
{
    Download::declareFlags(parser, flags());
}

QString PaiPaiMarket::readFlags(const QCommandLineParser &parser, Download::CommonOptions &options, QTextStream &) const
{
    // The shared flags this job has an option for; any other is refused, not ignored.
    static const QStringList shared{"market", "no-browser", "speed", "only-title-url", "one-pic", "max-width",
                                    "no-pic",  "program-dir", "h",    "help"};
    for (const QString &name : parser.optionNames()) {
        const bool own = std::any_of(flags().cbegin(), flags().cend(), [&name](const Flag &f) { return f.name == name; });
        if (!own && !shared.contains(name))
            return QStringLiteral("--") + name + QStringLiteral(" is no option of the PaiPai download");
    }
    FlagState s{static_cast<DownItemOptions &>(options)};
    if (QString problem = Download::applyFlags(parser, flags(), s); !problem.isEmpty())
        return problem;
    if (s.kinds != 1)
        return QStringLiteral("give exactly one of --pp-shop, --pp-category, --pp-item, --pp-search");
    if (parser.isSet(QStringLiteral("pp-count")) && s.o.DownType != KindSearch)
        return QStringLiteral("--pp-count counts search results: give it with --pp-search");
    return {};
}

QString PaiPaiMarket::checkOptions(Download::CommonOptions &options) const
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

std::unique_ptr<App::Job> PaiPaiMarket::crawl(const Download::CommonOptions &options, Web::Browser *browser) const
{
    auto job = std::make_unique<DownloadThread>(static_cast<const DownItemOptions &>(options));
    job->setBrowser(browser);
    return job;
}

std::unique_ptr<App::Job> PaiPaiMarket::resumeCrawl(qint64 runId, Web::Browser *browser) const
{
    // Folders are this program folder's; the run brings the rest.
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

int PaiPaiMarket::picturesRunning() const
{
    return App::PicturePool::instance().running();
}

void PaiPaiMarket::waitForPictures() const
{
    if (App::PicturePool::instance().running() > 0)
        App::PicturePool::instance().waitForIdle();
}

} // namespace PaiPai
