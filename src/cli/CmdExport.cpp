// `karvelo-cli export`: writes one shop's items to an upload data package.
#include "Cli.h"
#include "Interrupt.h"
#include "export/ExportCommand.h"

namespace {

// Besides the fixed flags, each export-dialog option gets a pair of switches, one setting it and
// one clearing it.
void declareExport(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                 QStringLiteral("SHOP")});
    p.addOption({QStringLiteral("out"), QStringLiteral("the package file to write"), QStringLiteral("FILE.csv")});
    p.addOption({QStringLiteral("ids"), QStringLiteral("item rows to export [every item of the shop]"),
                 QStringLiteral("ID,ID,...")});
    p.addOption({QStringLiteral("encoding"), QStringLiteral("unicode, ansi or big5 [ansi]"), QStringLiteral("ENC")});
    p.addOption({QStringLiteral("layout"),
                 QStringLiteral("taobao (淘宝助理CSV数据包), alibaba (阿里巴巴商机助理CSV数据包, login id from "
                                "qzConfig.ini [ExportCSV] AliLoginId) or classic (经典格式淘宝CSV数据包: only "
                                "--sell-props/--no-sell-props count, an existing file is kept as FILE_time.bak, "
                                "an imported shop goes back over its own package) [taobao]"),
                 QStringLiteral("LAYOUT")});
    // For an option named x, --x sets it and --no-x clears it; with neither, the value saved from
    // the dialog stays.
    for (const Export::ExportFlag &f : Export::exportFlags()) {
        const QString name = QString::fromLatin1(f.name);
        p.addOption({name, QStringLiteral("set the export dialog's option [qzConfig.ini]")});
        p.addOption({QStringLiteral("no-") + name, QStringLiteral("clear it")});
    }
}

// Builds an ExportRequest from the flags, returns 2 on a flag error and 3 when the database won't
// open, otherwise returns what the export command returns.
int runExport(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    Export::ExportRequest r;
    r.shopKey = p.value(QStringLiteral("shop"));
    r.savePath = p.value(QStringLiteral("out"));
    // Both flags are required; missing either prints this command's help.
    if (r.shopKey.isEmpty() || r.savePath.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("export"));
        return 2;
    }
    if (!Cli::rowIds(p, &r.ids, err))
        return 2;
    if (p.isSet(QStringLiteral("encoding"))) {
        const QString e = p.value(QStringLiteral("encoding")).toLower();
        // unicode, ansi and big5 map to 0, 1 and 2; any other word gives -1 and is refused.
        // Without --encoding the request keeps its own default.
        r.encode = e == QLatin1String("unicode") ? 0 : e == QLatin1String("big5") ? 2 : e == QLatin1String("ansi") ? 1 : -1;
        if (r.encode < 0) {
            err << "unknown encoding: " << e << '\n';
            return 2;
        }
    }
    // Matched case-insensitively; without --layout the request's default layout stays.
    if (p.isSet(QStringLiteral("layout"))) {
        const QString l = p.value(QStringLiteral("layout")).toLower();
        using L = Export::ExportRequest::Layout;
        if (l == QLatin1String("taobao"))
            r.layout = L::Taobao;
        else if (l == QLatin1String("alibaba"))
            r.layout = L::Alibaba;
        else if (l == QLatin1String("classic"))
            r.layout = L::Classic;
        else {
            err << "unknown layout: " << l << '\n';
            return 2;
        }
    }
    // The dialog's saved settings, then the flags in the order given: the last word wins.
    r.options = Export::savedExportOptions();
    // optionNames lists the flags in command-line order; f.member is a pointer to a member of the
    // options, so a match writes straight into r.options. For example, --x --no-x ends with x
    // false.
    for (const QString &name : p.optionNames())
        for (const Export::ExportFlag &f : Export::exportFlags()) {
            if (name == QLatin1String(f.name))
                r.options.*f.member = true;
            else if (name == QStringLiteral("no-") + QLatin1String(f.name))
                r.options.*f.member = false;
        }
    // Opened only after every flag passed, so flag errors never touch the database.
    if (!Cli::openProgramDatabase(err))
        return 3;
    // The callback runs each job through Cli::runStoppable.
    return Export::runExportCommand(r, out, err, [](App::Job &job) { Cli::runStoppable(job); });
}

const Cli::Registrar reg({QStringLiteral("export"),
                          QStringLiteral("write a shop's items to an upload data package"),
                          QStringLiteral("--shop SHOP --out FILE.csv [options]"), declareExport, runExport});

} // namespace
