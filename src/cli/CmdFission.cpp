// `karvelo-cli fission`: the fission dialog's run over a shop's items (or
// the ones given), with its log lines on the console.
#include "Cli.h"
#include "EditFlags.h"
#include "Interrupt.h"
#include "app/Config.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ShopStore.h"
#include "edit/Fission.h"

#include <QDateTime>

namespace {

using CliEdit::opt;

// Adds the shared target options from CliEdit::declareTarget, then the options specific to
// fission. The bracketed value at the end of each help text is the default that the help reports.
void declareFission(QCommandLineParser &p)
{
    CliEdit::declareTarget(p);
    p.addOption(opt(QStringLiteral("max-count"), QStringLiteral("每个宝贝最多只裂变 N 个宝贝 [100]"), QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("brand"),
                    QStringLiteral("品牌名称的处理方法: 不处理|keep, 删除|remove, 弃用|reject, 改为|replace [keep]"),
                    QStringLiteral("RULE")));
    p.addOption(opt(QStringLiteral("new-brand-name"), QStringLiteral("把原品牌名称统一改为 (with --brand replace)"),
                    QStringLiteral("NAME")));
    p.addOption(opt(QStringLiteral("black-list"), QStringLiteral("启用黑名单检测: keywords, one a line"),
                    QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("white-list"), QStringLiteral("启用白名单检测: keywords, one a line"),
                    QStringLiteral("FILE")));
}

// Checks the options and exits 2 on a usage error. It then opens the database and builds the
// shop's item list, exiting 3 if that fails or the list is empty. Finally it runs a FissionJob and
// maps the result: 1 for a failure message or an ending with failures, 3 when nothing was done, 0
// when all was done.
int runFission(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    const QString shopKey = p.value(QStringLiteral("shop")).trimmed();
    if (shopKey.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("fission"));
        return 2;
    }
    Edit::FissionOptions o;
    using R = Edit::BrandRule;
    // Each rule is accepted under its Chinese label or its English word, so "删除" and "remove" both
    // give BrandRule::Remove.
    const QList<std::pair<QString, R>> rules{{"不处理", R::Keep}, {"keep", R::Keep},       {"删除", R::Remove},
                                             {"remove", R::Remove}, {"弃用", R::Reject},   {"reject", R::Reject},
                                             {"改为", R::Replace},  {"replace", R::Replace}};
    if (!CliEdit::choice(p, QStringLiteral("brand"), rules, &o.brand, err)
        || !CliEdit::number(p, QStringLiteral("max-count"), &o.maxCount, err))
        return 2;
    // The parsed count is checked again here, so zero and negative values are refused with exit 2.
    if (o.maxCount < 1) {
        err << "--max-count needs a whole number of at least 1\n";
        return 2;
    }
    o.newBrandName = p.value(QStringLiteral("new-brand-name"));
    if (p.isSet(QStringLiteral("black-list")) && !CliEdit::fileLines(p.value(QStringLiteral("black-list")), &o.blackList, err))
        return 2;
    if (p.isSet(QStringLiteral("white-list")) && !CliEdit::fileLines(p.value(QStringLiteral("white-list")), &o.whiteList, err))
        return 2;
    // Both lists go through fissionKeywords whether or not a file was given. The lines read from
    // the file are first joined back into one newline-separated text.
    o.blackList = Edit::fissionKeywords(o.blackList.join(u'\n'));
    o.whiteList = Edit::fissionKeywords(o.whiteList.join(u'\n'));
    // An empty optional means --ids was not given, so every item of the shop counts as checked
    // below.
    std::optional<QSet<qint64>> ids;
    if (!Cli::rowIds(p, &ids, err))
        return 2;
    if (!Cli::openProgramDatabase(err))
        return 3;

    // The list is built inside the try, so a DbError from the shop or item lookup becomes exit 3
    // instead of escaping.
    QList<Edit::ListEntry> entries;
    try {
        const auto shop = App::ShopStore(App::db()).findByKeyOrRow(shopKey);
        if (!shop) {
            err << "找不到店铺 " << shopKey << '\n';
            return 3;
        }
        // The shop's list as the window shows it; rows not given count as unchecked.
        for (qint64 id : App::ItemStore(App::db()).idsOfShop(shop->ShopID))
            entries.append({id, !ids || ids->contains(id)});
    } catch (const App::DbError &e) {
        err << e.message() << '\n';
        return 3;
    }
    if (entries.isEmpty()) {
        err << "当间没有宝贝,请先选择您下载了宝贝的店.\n";
        return 3;
    }

    // Prefixes each console line with the local time in "yyyyMMdd hh:mm:ss" form, followed by a
    // colon and two spaces.
    const auto stamped = [](const QString &text) {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + QStringLiteral(":  ") + text;
    };
    Edit::FissionJob job;
    job.setEntries(entries);
    job.setOptions(o);
    // The configured [Fission] SearchUrl replaces the job's search address only when it is
    // non-blank after trimming.
    const QString url = App::Config().text(QStringLiteral("Fission"), QStringLiteral("SearchUrl")).trimmed();
    if (!url.isEmpty())
        job.setSearchUrl(url);
    // The job is the context object of this connection, and each line is flushed so the log
    // appears while the job runs.
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) { out << stamped(line) << '\n' << Qt::flush; });
    out << stamped(QStringLiteral("程序开始执行...")) << '\n';
    // The lambda only prints the stopping notice. runWithCount decides when to call it.
    Cli::runWithCount(job, err, [&] { out << stamped(QStringLiteral("正在终止线程，请稍候...")) << '\n' << Qt::flush; });
    // A failure message takes precedence over the ending: it gives exit 1 whatever ending()
    // reports.
    if (!job.failure().isEmpty()) {
        out << stamped(QStringLiteral("发生异常:") + job.failure()) << '\n';
        return 1;
    }
    switch (job.ending()) {
    case App::Job::Ending::NothingDone: return 3;
    case App::Job::Ending::WithFailures: return 1;
    case App::Job::Ending::AllDone: break;
    }
    return 0;
}

const Cli::Registrar reg({QStringLiteral("fission"),
                          QStringLiteral("裂变宝贝: copies of each item under the titles of its search results"),
                          QStringLiteral("--shop SHOP [--ids ID,...] [--max-count N] [--brand RULE] [options]"),
                          declareFission, runFission});

} // namespace
