/*
 * Describes Amazon to the command-line engine. Each flag writes one string into
 * DownItemOptions.Fields, setDefaults seeds the site and description fields, and checkFlags
 * rejects combinations that only make sense for one site. thread hands the finished options to
 * DownloadThread, which reads those same field keys when it crawls.
 */
#include "AmazonMarket.h"

#include "DownloadThread.h"

#include <QCommandLineParser>

namespace Amazon {

using Download::EngineFlagState;

QList<Download::DownItemKind> AmazonMarket::jobKinds() const
{
    return Amazon::jobKinds();
}

const QList<Download::EngineFlag> &AmazonMarket::flags() const
{
    static const QList<Download::EngineFlag> all = {
        {"amazon-list", "URL|FILE", "Amazon search or category list addresses (按分类地址下载), one a line; may repeat",
         [](EngineFlagState &s, const QString &v) { return Download::addKindAddresses(s, KindList, v); }},
        {"amazon-item", "URL|FILE", "Amazon product addresses (按商品地址下载); may repeat",
         [](EngineFlagState &s, const QString &v) { return Download::addKindAddresses(s, KindItems, v); }},
        {"amazon-site", "us|jp", "Amazon: the US site (default) or the Japanese one, whose products are read one after another "
                                "(--workers is for the US site)",
         [](EngineFlagState &s, const QString &v) {
             // Only the exact lowercase "us" or "jp" is accepted, so "US" is refused. An empty
             // returned string means the value was taken.
             if (v != QLatin1String("us") && v != QLatin1String("jp"))
                 return QStringLiteral("--amazon-site: us or jp");
             // The site is stored as text. DownloadThread treats "jp" as Japan and anything else
             // as the US site.
             s.o.Fields.insert(kFieldSite, v);
             return QString();
         }},
        {"amazon-only-kindle", "", "Amazon US: only Kindle editions (只下载 Kindle 版本)",
         [](EngineFlagState &s, const QString &) {
             // Presence with "1" is what DownloadThread's field check counts as on. Any other text
             // counts as off.
             s.o.Fields.insert(kFieldOnlyKindle, QStringLiteral("1"));
             return QString();
         }},
        {"amazon-login", "", "Amazon US: read list pages in the browser engine, where the seller may be logged in "
                             "(使用登录方式下载; not with --no-browser)",
         [](EngineFlagState &s, const QString &) {
             s.o.Fields.insert(kFieldLogin, QStringLiteral("1"));
             return QString();
         }},
        {"amazon-no-desc", "", "Amazon: no description (下载宝贝描述 off)",
         [](EngineFlagState &s, const QString &) {
             // "0" is written instead of removing the key because an absent description field
             // defaults to on in DownloadThread.
             s.o.Fields.insert(kFieldDownDesc, QStringLiteral("0"));
             return QString();
         }},
        {"amazon-not-repeat", "", "Amazon: skip products stored before in any shop (过滤重复)",
         [](EngineFlagState &s, const QString &) {
             s.o.Fields.insert(kFieldNotRepeat, QStringLiteral("1"));
             return QString();
         }},
        {"amazon-item-wait", "MS", "Amazon Japan: wait before each product, in milliseconds [5000]",
         [](EngineFlagState &s, const QString &v) {
             // toInt fails on text such as "5s". Negatives are refused, and 0 means no wait before
             // each Japanese product.
             bool ok = false;
             const int ms = v.toInt(&ok);
             if (!ok || ms < 0)
                 return QStringLiteral("--amazon-item-wait needs a number of 0 or more");
             // The number is stored back normalised, so "0050" becomes "50".
             s.o.Fields.insert(kFieldItemWait, QString::number(ms));
             return QString();
         }},
    };
    return all;
}

QString AmazonMarket::checkFlags(const QCommandLineParser &parser, const Download::DownItemOptions &o) const
{
    // parser.isSet tells whether the flag was actually given. The site comes from the options the
    // flags filled, so a run without --amazon-site counts as US here.
    if (parser.isSet(QStringLiteral("amazon-only-kindle")) && o.Fields.value(kFieldSite).toString() == QLatin1String("jp"))
        return QStringLiteral("--amazon-only-kindle is for the US site");
    // The Japanese site's products each wait and go through the browser, one after another.
    if (o.Workers > 1 && o.Fields.value(kFieldSite).toString() == QLatin1String("jp"))
        return QStringLiteral("--workers：日本亚马逊每个商品都要先等待，再逐个读取，不能同时下载多个商品（只用于美国站）");
    // List pages read with login need the US site and a browser engine. Both conditions are
    // checked only when the flag was given.
    if (parser.isSet(QStringLiteral("amazon-login"))) {
        if (o.Fields.value(kFieldSite).toString() == QLatin1String("jp"))
            return QStringLiteral("--amazon-login is for the US site");
        if (parser.isSet(QStringLiteral("no-browser")))
            return QStringLiteral("--amazon-login reads in the browser engine: leave out --no-browser");
    }
    return {};
}

void AmazonMarket::setDefaults(Download::DownItemOptions &o) const
{
    // Defaults: US site with descriptions on. The flags above may overwrite these fields.
    o.ShopType = 0;
    o.Fields.insert(kFieldSite, QStringLiteral("us"));
    o.Fields.insert(kFieldDownDesc, QStringLiteral("1"));
}

std::unique_ptr<Download::TDownItemThr> AmazonMarket::thread(const Download::DownItemOptions &o) const
{
    // The thread owns its copy of the options; this market object stays stateless.
    return std::make_unique<DownloadThread>(o);
}

} // namespace Amazon
