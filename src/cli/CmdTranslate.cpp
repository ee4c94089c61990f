// `karvelo-cli translate`: the translation dialog's pass over a shop's items
// (or the ones given) on the translation page in the offscreen browser engine.
#include "Cli.h"
#include "EditFlags.h"
#include "Interrupt.h"
#include "app/Config.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ShopStore.h"
#include "edit/Translate.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QTime>

namespace {

using CliEdit::opt;
using D = Edit::TranslateDirection;

// Each direction is accepted both as the dialog's label and as a short ASCII word. CliEdit::choice
// compares them case-insensitively and, for an unknown value, lists every word here.
const QList<std::pair<QString, D>> &directionWords()
{
    static const QList<std::pair<QString, D>> words{
        {"中-->英", D::ZhEn}, {"zh-en", D::ZhEn}, {"日-->中", D::JaZh}, {"ja-zh", D::JaZh},
        {"中-->日", D::ZhJa}, {"zh-ja", D::ZhJa}, {"英-->中", D::EnZh}, {"en-zh", D::EnZh},
        {"日-->英", D::JaEn}, {"ja-en", D::JaEn}, {"英-->日", D::EnJa}, {"en-ja", D::EnJa}};
    return words;
}

void declareTranslate(QCommandLineParser &p)
{
    CliEdit::declareTarget(p);
    p.addOption(opt(QStringLiteral("direction"),
                    QStringLiteral("zh-en (中-->英), ja-zh, zh-ja, en-zh, ja-en, en-ja [zh-en]"), QStringLiteral("DIR")));
}

int runTranslate(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    // Exit codes: 2 for usage errors (no --shop, an unknown --direction, bad --ids), 3 for
    // database or lookup problems or a shop without items, and 1 when the job failed or ended with
    // failures.
    const QString shopKey = p.value(QStringLiteral("shop")).trimmed();
    if (shopKey.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("translate"));
        return 2;
    }
    D direction = D::ZhEn;
    if (!CliEdit::choice(p, QStringLiteral("direction"), directionWords(), &direction, err))
        return 2;
    std::optional<QSet<qint64>> ids;
    if (!Cli::rowIds(p, &ids, err))
        return 2;
    if (!Cli::openProgramDatabase(err))
        return 3;
    QList<Edit::ListEntry> entries;
    try {
        const auto shop = App::ShopStore(App::db()).findByKeyOrRow(shopKey);
        if (!shop) {
            err << "找不到店铺 " << shopKey << '\n';
            return 3;
        }
        // Every item of the shop becomes an entry, checked only if --ids was absent or names it.
        // For example, --ids 5 over items 4, 5 and 6 gives (4,false), (5,true), (6,false); ids
        // that are not in the shop are ignored.
        for (qint64 id : App::ItemStore(App::db()).idsOfShop(shop->ShopID))
            entries.append({id, !ids || ids->contains(id)});
    } catch (const App::DbError &e) {
        err << e.message() << '\n';
        return 3;
    }
    if (entries.isEmpty()) {
        err << "当前没有可翻译的宝贝!\n";
        return 3;
    }
    // The configured [Translate] PageUrl wins, and a blank or whitespace-only value falls back to
    // the built-in page.
    QString page = App::Config().text(QStringLiteral("Translate"), QStringLiteral("PageUrl")).trimmed();
    if (page.isEmpty())
        page = Edit::defaultTranslatePageUrl();

    // Prefixes a log line with the wall-clock time, e.g. "14:03:07 text".
    const auto stamped = [](const QString &text) {
        return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + text;
    };
    // The engine lives on this (the main) thread, whose event loop runs while the job does.
    Web::EngineBrowser engine;
    const auto browser = std::make_shared<Web::BrowserProxy>(&engine);
    int status = 0;
    {
        // The job lives in this inner scope, so it and its share of the browser proxy are gone
        // before shutDown is called.
        Edit::TranslateJob job(browser);
        job.setEntries(entries);
        job.setPageAddress(Edit::translatePageAddress(page, direction));
        // Each log line is flushed at once, so it shows while the job is still running.
        QObject::connect(&job, &App::Job::logLine, &job,
                         [&](const QString &line) { out << stamped(line) << '\n' << Qt::flush; });
        // The first Ctrl-C prints the stop notice and asks the job to stop; runWithCount also
        // shows done/total on a terminal's stderr.
        Cli::runWithCount(job, err, [&] { out << stamped(QStringLiteral("正在停止，请稍候...")) << '\n' << Qt::flush; });
        // A failure text wins over the ending and gives 1. Otherwise NothingDone gives 3,
        // WithFailures gives 1 and any other ending leaves 0.
        if (!job.failure().isEmpty()) {
            out << stamped(QStringLiteral("发生异常:") + job.failure()) << '\n';
            status = 1;
        } else if (job.ending() == App::Job::Ending::NothingDone) {
            status = 3;
        } else if (job.ending() == App::Job::Ending::WithFailures) {
            status = 1;
        }
    }
    browser->shutDown();
    return status;
}

const Cli::Registrar reg({QStringLiteral("translate"),
                          QStringLiteral("自动翻译: translate the titles and descriptions of a shop's items on the "
                                         "translation page ([Translate] PageUrl)"),
                          QStringLiteral("--shop SHOP [--ids ID,...] [--direction DIR]"), declareTranslate, runTranslate});

} // namespace
