/*
 * Connects the Taobao download to the shared command-line runner. One static flag table is
 * declared to the parser and applied to a DownloadOptions through a FlagState, which also counts
 * the kinds requested. readFlags checks the flag combination, then checkOptions validates the
 * start inputs and completes the run settings with the interactive browser turned off. crawl
 * builds a TReadShop job from those options, and resumeCrawl builds one from defaults plus a run
 * id. Picture downloads go through the shared PicturePool, which the last two methods report on
 * and wait for.
 */
#include "TaobaoMarket.h"

#include "DownloadPic.h"
#include "DownloadSetup.h"
#include "ReadShop.h"
#include "download/CommandFlags.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

namespace Taobao {

namespace {

// A run's options with what only the command line tracks: how many kinds were
// asked for and whether to log in from login.txt.
struct FlagState {
    // This refers to the caller's options object, and every flag handler writes straight into it.
    DownloadOptions &o;
    int kinds = 0;
    bool loginFile = false;
};

// A failure is reported as a message instead of an exception, and an empty return means the whole
// file was read as UTF-8 into text.
QString readText(const QString &path, QString *text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path;
    *text = QString::fromUtf8(f.readAll());
    return {};
}

using Flag = Download::CommandFlag<FlagState>;

// Every download kind flag goes through here, so readFlags can count them. When several are given,
// the last one applied sets DownloadType.
QString kind(FlagState &s, int type)
{
    s.o.DownloadType = type;
    ++s.kinds;
    return {};
}

const QList<Flag> &flags()
{
    // Each row gives the flag name, its value label, its help text and a handler. The handler
    // returns a message for a usage error, or an empty string.
    static const QList<Flag> all = {
        {"shop", "URL", "whole shop by its address (--start-page N)",
         [](FlagState &s, const QString &v) {
             // The dialog's texts, with the value: a usage error, never a run.
             if (v.trimmed().size() <= 5)
                 return QStringLiteral("您还没有填写店铺地址：") + v;
             // Text that is not a web address is refused before the options are touched.
             if (!isWebAddress(v))
                 return notAWebAddressMessage() + QStringLiteral("：") + v;
             s.o.ShopURL = v;
             return kind(s, DownloadShop);
         }},
        {"seller", "NAME", "whole shop found by the seller's name (--start-page N)",
         [](FlagState &s, const QString &v) {
             s.o.DownloadByWW = true;
             s.o.WW = v;
             s.o.ShopURL = QStringLiteral("https://shop00000000.taobao.com/");   // replaced by the search result
             return kind(s, DownloadShop);
         }},
        {"category", "URL", "in-shop category or in-shop search address (--name LABEL)",
         [](FlagState &s, const QString &v) { s.o.ShopURL = s.o.CatURL = v; return kind(s, DownloadCategory); }},
        {"items", "FILE", "item addresses, one a line (--name LABEL)",
         [](FlagState &s, const QString &v) {
             // When the file cannot be read, the kind is not counted and the message is returned
             // instead.
             const QString problem = readText(v, &s.o.Items);
             return problem.isEmpty() ? kind(s, DownloadItemList) : problem;
         }},
        {"search", "URL", "search results or a list site's pages: the walk follows the address's site (--name LABEL)",
         [](FlagState &s, const QString &v) { s.o.CatURL = v; return kind(s, DownloadSearch); }},
        {"fx", "URL", "distribution platform result pages, every product of every page (--name LABEL)",
         [](FlagState &s, const QString &v) { s.o.CatURL = v; return kind(s, DownloadDistribution); }},
        {"list", "FILE", "list-driven job, one entry a line (--list-kind)",
         [](FlagState &s, const QString &v) {
             // --list counts as a kind but leaves DownloadType alone. isNewDown marks the run as
             // list-driven.
             s.o.isNewDown = true;
             ++s.kinds;
             return readText(v, &s.o.URList);
         }},
        {"list-kind", "KIND", "what the --list lines are: seller, shop, category, item or search",
         [](FlagState &s, const QString &v) {
             static const QStringList kinds{"seller", "shop", "category", "item", "search"};
             // The position in the list is the stored number: "seller" is 0 and "search" is 4. An
             // unknown word gives -1 and an error.
             s.o.NewDownType = int(kinds.indexOf(v));
             return s.o.NewDownType < 0 ? QStringLiteral("--list-kind: seller, shop, category, item or search")
                                        : QString();
         }},
        {"no-split-save", "", "keep one shop for the whole --list",
         [](FlagState &s, const QString &) { s.o.SplitSave = false; return QString(); }},
        {"start-page", "N", "first list page of a shop [1]",
         [](FlagState &s, const QString &v) { return Download::toNumber("start-page", v, &s.o.PageNum_Start); }},
        {"org-price", "", "keep the list price, not the promotion price",
         [](FlagState &s, const QString &) { s.o.OrgPrice = true; return QString(); }},
        {"only-free-shipping", "", "skip items without free shipping",
         [](FlagState &s, const QString &) { s.o.OnlyFreeShipping = true; return QString(); }},
        {"keep-recommend", "", "keep recommendation modules in the description",
         [](FlagState &s, const QString &) { s.o.AutoDelRecommend = false; return QString(); }},
        {"custom-area", "", "add the shop's custom description area",
         [](FlagState &s, const QString &) { s.o.DownCustomArea = true; return QString(); }},
        {"no-wireless-desc", "", "do not fetch the mobile description",
         [](FlagState &s, const QString &) { s.o.DownloadWirelessDesc = false; return QString(); }},
        {"resize-main-pic", "", "request 600x600 main pictures",
         [](FlagState &s, const QString &) { s.o.AutoResizeMainPic = true; return QString(); }},
        {"login-file", "", "log in with the address kept in login.txt",
         [](FlagState &s, const QString &) { s.loginFile = true; return QString(); }},
    };
    return all;
}

} // namespace

std::unique_ptr<Download::CommonOptions> TaobaoMarket::newOptions() const
{
    return std::make_unique<DownloadOptions>();
}

void TaobaoMarket::declareFlags(QCommandLineParser &parser) const
{
    Download::declareFlags(parser, flags());
}

QString TaobaoMarket::readFlags(const QCommandLineParser &parser, Download::CommonOptions &options,
                                QTextStream &err) const
{
    // The cast relies on the options having come from newOptions, which makes a DownloadOptions.
    FlagState s{static_cast<DownloadOptions &>(options)};
    if (QString problem = Download::applyFlags(parser, flags(), s); !problem.isEmpty())
        return problem;
    DownloadOptions &o = s.o;
    // Both no kind and two kinds fail, for example --shop together with --list.
    if (s.kinds != 1)
        return QStringLiteral("give exactly one of --shop, --seller, --category, --items, --search, --fx, --list");
    if (o.isNewDown && o.NewDownType < 0)
        return QStringLiteral("--list needs --list-kind");
    // The list label is optional here: a blank one gets the dialog's default name.
    if (o.DownloadType != DownloadShop && !o.isNewDown && o.CatName.trimmed().isEmpty())
        o.CatName = QStringLiteral("分类_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // A missing login.txt only warns, and the run goes on without a login address.
    if (s.loginFile) {
        o.LoginURL = loginUrlFromFile();
        if (o.LoginURL.isEmpty())
            err << "login.txt is missing or empty: the run starts without login\n";
    }
    return {};
}

QString TaobaoMarket::checkOptions(Download::CommonOptions &options) const
{
    DownloadOptions &o = static_cast<DownloadOptions &>(options);
    // A problem with the start inputs stops the check before the run options are completed.
    if (QString problem = checkStartInputs(o); !problem.isEmpty())
        return problem;
    completeRunOptions(o);
    // Runs started here never open the interactive browser.
    o.InteractiveBrowser = false;
    return {};
}

std::unique_ptr<App::Job> TaobaoMarket::crawl(const Download::CommonOptions &options, Web::Browser *browser) const
{
    auto job = std::make_unique<TReadShop>(static_cast<const DownloadOptions &>(options));
    job->setBrowser(browser);
    return job;
}

std::unique_ptr<App::Job> TaobaoMarket::resumeCrawl(qint64 runId, Web::Browser *browser) const
{
    // The folders and charset are this program folder's; the run brings the rest.
    DownloadOptions o;
    completeRunOptions(o);
    o.InteractiveBrowser = false;
    auto job = std::make_unique<TReadShop>(o);
    job->setResume(runId);
    job->setBrowser(browser);
    return job;
}

int TaobaoMarket::picturesRunning() const
{
    return PicturePool::instance().running();
}

void TaobaoMarket::waitForPictures() const
{
    // The wait happens only when at least one picture download is still running.
    if (PicturePool::instance().running() > 0)
        PicturePool::instance().waitForIdle();
}

} // namespace Taobao
