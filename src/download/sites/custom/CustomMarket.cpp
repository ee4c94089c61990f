/*
 * Maps the custom-site command-line flags onto download options and turns those options into a
 * job. Each flag handler writes into the shared EngineFlagState, mostly as text entries of
 * o.Fields with "1" for switches, and returns an error text or an empty string. checkFlags then
 * loads the table named by --site and checks the flags against what that site offers. checkOptions
 * checks the addresses. crawl builds a repeating download, a category listing or the engine's
 * normal run from the same Fields.
 */
#include "CustomMarket.h"

#include "CategoryList.h"
#include "SiteThread.h"
#include "download/AddressFlag.h"
#include "download/RepeatedRuns.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>

namespace Custom {

using Download::EngineFlagState;

namespace {

// Accepts only the exact "yyyy-MM-dd hh:mm:ss" form, so a value missing its seconds fails; the
// text is stored as given, not reformatted.
QString setTime(EngineFlagState &s, const QString &key, const QString &flag, const QString &v)
{
    const QDateTime t = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!t.isValid())
        return QStringLiteral("--") + flag + QStringLiteral(" takes \"yyyy-MM-dd hh:mm:ss\"");
    s.o.Fields.insert(key, v);
    return QString();
}

// Stores the parsed number re-printed by QString::number, so the Fields entry holds a plain
// integer text.
QString field(EngineFlagState &s, const QString &key, const QString &flag, const QString &v)
{
    int n = 0;
    if (QString problem = Download::toNumber(flag, v, &n); !problem.isEmpty())
        return problem;
    s.o.Fields.insert(key, QString::number(n));
    return QString();
}

// Category addresses, or a file of them; a line of the category list
// ("title label = address") gives its address.
QString addCategories(EngineFlagState &s, const QString &value)
{
    // A value that is not a web address is taken as a file path and read whole as UTF-8.
    QString text = value;
    if (!Download::isWebAddress(value)) {
        QFile f(value);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("not an address and no readable file: ") + value;
        text = QString::fromUtf8(f.readAll());
    }
    // Back-to-back --site-category flags add to the kind count once; after a flag that set a
    // different lastKind, another one counts again.
    if (s.lastKind != KindCategory) {
        ++s.kinds;
        s.lastKind = KindCategory;
    }
    s.o.DownType = KindCategory;
    for (QString line : Download::addressLines(text)) {
        // A category-list line keeps only the trimmed text after its last " = ", so "title label =
        // ADDRESS" gives ADDRESS; plain address lines pass unchanged.
        if (const qsizetype eq = line.lastIndexOf(QLatin1String(" = ")); eq >= 0)
            line = line.mid(eq + 3).trimmed();
        // The first line that is no address ends parsing, with that line in the error.
        if (!Download::isWebAddress(line))
            return QStringLiteral("不是有效的地址：") + line;
        // Addresses accumulate one per line in URLStr across every category flag given.
        s.o.URLStr += line + u'\n';
    }
    return QString();
}

// Lists the kind flags the table supports in category, item, shop order; a table with categories
// and items gives "--site-category, --site-item".
QString kindFlags(const SiteTable &t)
{
    QStringList flags;
    if (t.kinds.contains(KindCategory))
        flags << QStringLiteral("--site-category");
    if (t.kinds.contains(KindItems))
        flags << QStringLiteral("--site-item");
    if (t.kinds.contains(KindShop))
        flags << QStringLiteral("--site-shop");
    return flags.join(QStringLiteral(", "));
}

// Fields key that switches the run to listing categories; checkFlags, checkOptions and crawl each
// test it for "1".
const QString kFieldListCategories = QStringLiteral("ListCategories");

// Switch flags store "1", the value every check in this file compares against.
QString flag(EngineFlagState &s, const QString &key)
{
    s.o.Fields.insert(key, QStringLiteral("1"));
    return QString();
}

} // namespace

QList<Download::DownItemKind> CustomMarket::jobKinds() const
{
    // jobKinds takes no site, so the kinds come from a default-built table.
    return jobKindsOf(SiteTable{});
}

const QList<Download::EngineFlag> &CustomMarket::flags() const
{
    // Built once on first call; each entry is name, value name, help text and a handler that
    // returns an empty string or the error.
    static const QList<Download::EngineFlag> all = {
        {"site", "NAME", "the custom-family site (sites/NAME.json of the program folder, e.g. rakuten, yahoojp)",
         [](EngineFlagState &s, const QString &v) {
             // The name is stored unchecked; checkFlags loads its table later.
             s.o.Fields.insert(kFieldSite, v);
             return QString();
         }},
        {"site-category", "URL|FILE", "--site: category addresses (按分类地址下载), one a line; may repeat",
         [](EngineFlagState &s, const QString &v) { return addCategories(s, v); }},
        {"site-item", "URL|FILE", "--site: item addresses (按商品地址下载), one a line; may repeat",
         [](EngineFlagState &s, const QString &v) { return Download::addKindAddresses(s, KindItems, v); }},
        {"site-desc", "FILE", "--site: a text appended to every description (the dialog's description memo)",
         [](EngineFlagState &s, const QString &v) {
             // The whole file, read as UTF-8, becomes the description text.
             QFile f(v);
             if (!f.open(QIODevice::ReadOnly))
                 return QStringLiteral("--site-desc: cannot read ") + v;
             s.o.Fields.insert(kFieldDesc, QString::fromUtf8(f.readAll()));
             return QString();
         }},
        {"site-pause", "MS", "--site: pause after every item in milliseconds (速卖通 设置下载间隔时间) [0]",
         [](EngineFlagState &s, const QString &v) { return Download::toNumber("site-pause", v, &s.o.SpeedTime); }},
        {"site-delay", "MS", "--site: pause before every page and item read (下载间隔(毫秒)) [the site's]",
         [](EngineFlagState &s, const QString &v) { return field(s, kFieldDelay, QStringLiteral("site-delay"), v); }},
        {"site-start-page", "N", "--site: the list page a category starts at (起始页, 1 to 10000) [1]",
         [](EngineFlagState &s, const QString &v) { return field(s, kFieldStartPage, QStringLiteral("site-start-page"), v); }},
        {"site-csv", "DIR", "--site of the multi-site sites: export the run's shop as an upload package into DIR "
                            "when it ends (自动生成CSV文件并保存到); \"\" for the program folder's CSV folder",
         [](EngineFlagState &s, const QString &v) {
             // Both keys are set together; an empty DIR is kept as an empty CsvFolder entry.
             s.o.Fields.insert(kFieldAutoCsv, QStringLiteral("1"));
             s.o.Fields.insert(kFieldCsvFolder, v);
             return QString();
         }},
        {"site-categories", "", "--site rsonline: list the site's categories, one \"title label = address\" a line "
                                "(获取分类列表), and download nothing",
         [](EngineFlagState &s, const QString &) {
             // Listing counts as a job kind of its own, and lastKind -2 matches no kind, so a
             // --site-category given after it counts as a further kind.
             s.o.Fields.insert(kFieldListCategories, QStringLiteral("1"));
             ++s.kinds;
             s.lastKind = -2;
             return QString();
         }},
        {"site-repeat-minutes", "N", "--site asonline: download again N minutes after each run ends, until Ctrl-C "
                                    "(下载完成间隔 N 分后再自动重新下载; a fraction of a minute is taken too)",
         [](EngineFlagState &s, const QString &v) {
             bool ok = false;
             const double minutes = v.toDouble(&ok);
             // Rejects non-numbers, zero, negatives and NaN (the !(minutes > 0) test) and anything
             // above a million minutes; "0.5" passes as half a minute.
             if (!ok || !(minutes > 0) || minutes > 1e6)
                 return QStringLiteral("--site-repeat-minutes takes a number of minutes above 0");
             s.o.Fields.insert(kFieldAutoRepeat, QStringLiteral("1"));
             s.o.Fields.insert(kFieldRepeatMinutes, v);
             return QString();
         }},
        {"site-price-tier", "N", "--site: the price tier of the multi-site sites, 0 第一价格, 1 第二价格, 2 第三价格 [0]",
         [](EngineFlagState &s, const QString &v) { return field(s, kFieldPriceTier, QStringLiteral("site-price-tier"), v); }},
        {"site-discount-price", "", "--site: the price after discount (折后价) instead of the list price",
         [](EngineFlagState &s, const QString &) { return flag(s, kFieldPriceType); }},
        {"site-keywords", "FILE", "--site: skip titles holding a keyword of FILE, one a line (kongfz, eBay: "
                                  "Config/kongfz_keywords.txt by default)",
         [](EngineFlagState &s, const QString &v) {
             QFile f(v);
             if (!f.open(QIODevice::ReadOnly))
                 return QStringLiteral("--site-keywords: cannot read ") + v;
             s.o.Fields.insert(kFieldKeywords, QString::fromUtf8(f.readAll()));
             return QString();
         }},
        {"site-limit", "N", "--site: end the run after N saved items, 0 no limit (下载数量) [0]",
         [](EngineFlagState &s, const QString &v) { return field(s, kFieldLimit, QStringLiteral("site-limit"), v); }},
        {"site-threads", "N", "--site: item pages read at once, 0 the list walk reads them (线程数) [kongfz, eBay: 5]",
         [](EngineFlagState &s, const QString &v) { return field(s, kFieldThreads, QStringLiteral("site-threads"), v); }},
        {"site-no-repeat", "", "--site: skip items stored in any shop before (过滤已经下载过的)",
         [](EngineFlagState &s, const QString &) { return flag(s, kFieldNoRepeat); }},
        {"site-big-pictures", "", "--site: the large pictures (使用大图)",
         [](EngineFlagState &s, const QString &) { return flag(s, kFieldBigPicture); }},
        {"site-postage", "", "--site kongfz, ebay: the postage the item page shows as the post, express and EMS "
                             "fees instead of 8, 15 and 20 (下载运费)",
         [](EngineFlagState &s, const QString &) { return flag(s, kFieldPostage); }},
        {"site-off-shelf", "", "--site: take items off the shelf too (下载下架宝贝)",
         [](EngineFlagState &s, const QString &) { return flag(s, kFieldOffShelf); }},
        {"site-no-sold-out", "", "--site: skip sold-out items (不下载订完的)",
         [](EngineFlagState &s, const QString &) { return flag(s, kFieldNoSoldOut); }},
        {"site-with-specs", "", "--site aliexpress: the description also takes the item's property list, not "
                                "only its Description part (只使用Description内容作为描述 off)",
         [](EngineFlagState &s, const QString &) {
             // Unlike the switches this writes "0", turning DescOnly off explicitly.
             s.o.Fields.insert(QStringLiteral("DescOnly"), QStringLiteral("0"));
             return QString();
         }},
        {"site-piece-price", "", "--site aliexpress: the price of one piece of a lot (计件的商品价格使用单价)",
         [](EngineFlagState &s, const QString &) { return flag(s, QStringLiteral("PricePiece")); }},
        {"site-proxy", "HOST:PORT", "--site monotaro, orange-book: the proxy asked for (代理地址, 端口); the program's "
                                    "[Net] Proxy is the one every download uses, the log says which",
         [](EngineFlagState &s, const QString &v) {
             // Splits at the last colon: "a:b:8080" gives host "a:b" and port "8080".
             s.o.Fields.insert(QStringLiteral("ProxyHost"), v.section(u':', 0, -2));
             s.o.Fields.insert(QStringLiteral("ProxyPort"), v.section(u':', -1));
             return v.contains(u':') ? QString() : QStringLiteral("--site-proxy takes HOST:PORT");
         }},
        {"site-shop", "URL|FILE", "--site monotaro: shop main pages (按商品主页下载), walked as categories; may repeat",
         [](EngineFlagState &s, const QString &v) { return Download::addKindAddresses(s, KindShop, v); }},
        {"site-from", "TIME", "--site yiss: take posts from this time on (\"yyyy-MM-dd hh:mm:ss\")",
         [](EngineFlagState &s, const QString &v) { return setTime(s, kFieldFrom, QStringLiteral("site-from"), v); }},
        {"site-to", "TIME", "--site yiss: take posts up to this time (\"yyyy-MM-dd hh:mm:ss\")",
         [](EngineFlagState &s, const QString &v) { return setTime(s, kFieldTo, QStringLiteral("site-to"), v); }},
    };
    return all;
}

QString CustomMarket::checkFlags(const QCommandLineParser &, const Download::DownItemOptions &o) const
{
    // Without --site nothing else can be checked, as every later rule needs the site's table.
    const QString site = o.Fields.value(kFieldSite).toString();
    if (site.isEmpty())
        return QStringLiteral("--site NAME is needed");
    QString error;
    const std::optional<SiteTable> table = loadTable(site, &error);
    // An unknown site's error gives the load error and every known site name from allTables.
    if (!table) {
        QStringList known;
        for (const SiteTable &t : allTables())
            known << t.site;
        return QStringLiteral("unknown site: ") + site + QStringLiteral(" (") + error + QStringLiteral("; sites: ")
            + known.join(QStringLiteral(", ")) + u')';
    }
    // Category listing only needs a category-link pattern in the table; the repeat, postage and
    // kind checks are skipped.
    if (o.Fields.value(kFieldListCategories).toString() == QLatin1String("1")) {
        if (table->categoryLinks.isEmpty())
            return QStringLiteral("--site ") + site + QStringLiteral(" has no category list");
        return {};
    }
    // Automatic repeat is allowed only for tables that give AutoRepeat a non-empty default option.
    if (o.Fields.value(kFieldAutoRepeat).toString() == QLatin1String("1") && table->optionDefault(kFieldAutoRepeat).isEmpty())
        return QStringLiteral("--site ") + site + QStringLiteral(" has no automatic repeat (--site-repeat-minutes)");
    // --site-postage needs a postage marker in the table.
    if (o.Fields.value(kFieldPostage).toString() == QLatin1String("1") && !table->postage.isSet())
        return QStringLiteral("--site ") + site + QStringLiteral(" shows no postage (--site-postage)");
    // The chosen DownType must be one of the table's kinds; otherwise the error names the kind
    // flags the site does take.
    if (!table->kinds.contains(o.DownType))
        return QStringLiteral("--site ") + site + QStringLiteral(" takes ")
            + QStringLiteral("only ") + kindFlags(*table);
    return {};
}

QString CustomMarket::checkOptions(Download::CommonOptions &options) const
{
    // The cast relies on options being the DownItemOptions this market's flags fill.
    const auto &o = static_cast<const Download::DownItemOptions &>(options);
    // A category listing has no addresses, so the address and engine checks are skipped.
    if (o.Fields.value(kFieldListCategories).toString() == QLatin1String("1"))
        return {};
    if (const QString problem = AddressProblem(o.URLStr); !problem.isEmpty())
        return problem;
    return EngineMarket::checkOptions(options);
}

void CustomMarket::setDefaults(Download::DownItemOptions &o) const
{
    // Category download and shop type 0 are the defaults.
    o.ShopType = 0;
    o.DownType = KindCategory;
}

std::unique_ptr<App::Job> CustomMarket::crawl(const Download::CommonOptions &options, Web::Browser *browser) const
{
    const auto &o = static_cast<const Download::DownItemOptions &>(options);
    // Checked before the listing flag, so with both flags set the repeating download is built;
    // checkFlags returns early in listing mode and does not test that pairing.
    if (o.Fields.value(kFieldAutoRepeat).toString() == QLatin1String("1")) {
        // Each round a fresh run of the same options, its export included.
        return std::make_unique<Download::RepeatedRuns>(
            [o, browser]() -> std::unique_ptr<App::Job> {
                // The lambda holds a copy of the options and the raw browser pointer, so each
                // round starts a fresh SiteThread on the same browser, which must outlive the
                // repeating job.
                auto round = std::make_unique<SiteThread>(o);
                round->setBrowser(browser);
                return round;
            },
            o.Fields.value(kFieldRepeatMinutes).toDouble());
    }
    // Anything but a listing is the engine's normal download.
    if (o.Fields.value(kFieldListCategories).toString() != QLatin1String("1"))
        return EngineMarket::crawl(options, browser);
    QString error;
    // The table is loaded again here; if that fails, the listing job gets a default-built table
    // and the load error is dropped.
    return std::make_unique<CategoryListJob>(loadTable(o.Fields.value(kFieldSite).toString(), &error).value_or(SiteTable{}));
}

std::unique_ptr<Download::TDownItemThr> CustomMarket::thread(const Download::DownItemOptions &o) const
{
    // Every site of the family runs in SiteThread, which takes the whole options, site name
    // included.
    return std::make_unique<SiteThread>(o);
}

} // namespace Custom
