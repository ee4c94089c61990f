/*
 * Backs the edit command line. resolveTarget turns a shop key and an optional id set into the
 * shop's fields and the ids of its items. runPlan then passes those ids through an EditJob set up
 * from the plan, and prints its log and record lines on the console stream.
 */
#include "edit/EditCommand.h"

#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"

namespace Edit {

bool resolveTarget(const EditTarget &target, QString *shopId, int *shopType2, QList<qint64> *ids, QTextStream &err)
{
    const auto shop = App::ShopStore(App::db()).findByKeyOrRow(target.shopKey);
    if (!shop) {
        err << "找不到店铺 " << target.shopKey << '\n';
        return false;
    }
    *shopId = shop->ShopID;
    *shopType2 = shop->ShopType2;
    ids->clear();
    // Ids keep the store's order. A given id set only filters them, so ids that are not in the
    // shop are ignored.
    for (qint64 id : App::ItemStore(App::db()).idsOfShop(shop->ShopID))
        if (!target.ids || target.ids->contains(id))
            ids->append(id);
    if (ids->isEmpty()) {
        err << "当前没有可编辑的宝贝!\n";
        return false;
    }
    return true;
}

int runPlan(const EditPlan &plan, const QList<qint64> &ids, QTextStream &out,
            const std::function<void(EditJob &)> &runJob)
{
    EditJob job;
    job.setItems(ids);
    loadPlan(job, plan);
    const auto print = [&](const QStringList &lines) {
        for (const QString &line : lines)
            out << stamped(plan.stampFormat, line) << '\n';
        out.flush();
    };
    QObject::connect(&job, &EditJob::logLines, &job, print);
    QObject::connect(&job, &App::Job::logLine, &job, [print](const QString &line) { print({line}); });
    QObject::connect(&job, &EditJob::record, &job, [&](const QString &line) {
        out << QStringLiteral("记录：") << line << '\n';
    });
    runJob(job);
    // A refusal or a failure returns 1 before the end log line is printed.
    if (!job.refusal().isEmpty())
        return 1;
    if (!job.failure().isEmpty())
        return 1;
    out << stamped(plan.stampFormat, plan.endLog(job.changed())) << '\n';
    out.flush();
    return job.wasStopped() || job.failed() > 0 ? 1 : 0;
}

} // namespace Edit
