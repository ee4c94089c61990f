/*
 * Finds a journalled download run that can be resumed and, if the seller agrees, has the
 * marketplace build the job that resumes it. lastContinuable walks the journal with a filter,
 * sharedThreadCanContinue is the filter for the shared download thread, and continueLastRun links
 * the two to the prompt service.
 */
#include "ContinueRun.h"

#include "DownItemThr.h"
#include "Marketplace.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Job.h"
#include "app/Prompt.h"
#include "app/ShopStore.h"

namespace Download {

QString continueQuestion(const App::RunEntry &run)
{
    return QStringLiteral("继续上次未完成的下载？\n（记录 %1，开始于 %2，已保存 %3 个宝贝）")
        .arg(run.id)
        .arg(run.started)
        .arg(run.saved);
}

std::optional<App::RunEntry> lastContinuable(const QString &kindPrefix,
                                             const std::function<bool(const App::RunEntry &)> &canContinue)
{
    try {
        App::RunJournal journal(App::db());
        // Marking crashed runs first matters because runs still in the Running state are skipped
        // below. The first match in the order list() returns is the one offered.
        journal.markCrashed();
        for (const App::RunEntry &run : journal.list())
            if (run.unfinished() && run.state != QStringView(App::RunState::Running) && run.kind.startsWith(kindPrefix)
                && canContinue(run))
                return run;
    } catch (const App::DbError &) {
        // Without the journal there is nothing to continue.
    }
    return std::nullopt;
}

bool sharedThreadCanContinue(const App::RunEntry &run)
{
    DownItemOptions o;
    // A run whose stored options no longer parse is never offered.
    if (!run.unfinished() || !TDownItemThr::optionsFromJson(run.options, &o))
        return false;
    try {
        if (run.shopId.isEmpty() || !App::ShopStore(App::db()).find(run.shopId))
            return false;
        // A run whose list is done with no failed items only gets further if some item of the shop
        // still lacks pictures.
        if (run.listDone && run.failedItems.isEmpty())
            return !App::ItemStore(App::db()).missingPicturesOfShop(run.shopId).isEmpty();
    } catch (const App::DbError &) {
        return false;
    }
    return true;
}

std::unique_ptr<App::Job> continueLastRun(const Marketplace &market, const QString &kindPrefix, Web::Browser *browser)
{
    const std::optional<App::RunEntry> run = lastContinuable(kindPrefix, &sharedThreadCanContinue);
    if (!run) {
        App::showMessage(QStringLiteral("没有未完成的下载，无需继续。"));
        return nullptr;
    }
    if (!App::askYesNo(continueQuestion(*run)))
        return nullptr;
    return market.resumeCrawl(run->id, browser);
}

} // namespace Download
