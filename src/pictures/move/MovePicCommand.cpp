/*
 * Runs one picture-moving job from a request and maps its result to an exit code. It looks up the
 * shop and lists every item, marking each as selected when the request names it or names no IDs at
 * all. It checks the watermark text and, for MoveType 0, prepares the save folder. It then
 * configures a TMovePicThr, streams its log lines to `out`, and lets `runJob` drive it. Exit
 * codes: 0 when all is done, 1 for an exception, a database error or an unfinished run, 2 for
 * missing watermark text, and 3 for setup, folder or login problems.
 */
#include "pictures/move/MovePicCommand.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QDir>

namespace Pictures {

int runMovePicCommand(const MovePicRequest &request, QTextStream &out, QTextStream &err,
                      const std::function<void(TMovePicThr &)> &runJob)
{
    try {
        const auto shop = App::ShopStore(App::db()).findByKeyOrRow(request.shopKey);
        if (!shop) {
            err << "找不到店铺 " << request.shopKey << '\n';
            return 3;
        }
        QList<MoveEntry> entries;
        for (const App::TItem &item : App::ItemStore(App::db()).itemsOfShop(shop->ShopID))
            entries.append({item.id, !request.ids || request.ids->contains(item.id)});
        if (entries.isEmpty()) {
            err << "当前没有选择宝贝，不能开始！" << '\n';
            return 3;
        }
        MovePicOptions options = request.options;
        // A watermark needs either the item title or its own text.
        if (options.AddSY && !options.watermark.ItemTitle && options.watermark.SYText.isEmpty()) {
            err << "选择了加水印，请一定要输入水印内容！" << '\n';
            return 2;
        }
        if (options.MoveType == 0) {
            if (options.SavePath.isEmpty())
                options.SavePath = App::appFile(QStringLiteral("data/"));
            // The trailing separator lets later code join names onto SavePath directly.
            if (!options.SavePath.endsWith(u'/') && !options.SavePath.endsWith(u'\\'))
                options.SavePath += u'/';
            if (!QDir().mkpath(options.SavePath)) {
                err << QDir::toNativeSeparators(options.SavePath) << " 创建目录失败,请重选目录！" << '\n';
                return 3;
            }
        }
        TMovePicThr job;
        job.setOptions(options);
        job.setShopID(shop->ShopID);
        job.setEntries(entries);
        job.setDelays(request.delays);
        // Both the default data folder and the chosen SavePath are given as upload roots.
        job.setUploadRoots({App::appFile(QStringLiteral("data/")), options.SavePath});
        // The job itself is the connection context, so the lambda that uses `out` by reference
        // lives only as long as the job.
        QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) {
            out << moveLogLine(line) << '\n';
            out.flush();
        });
        runJob(job);
        out.flush();
        // The checks run in a fixed order, so an exception is reported ahead of a folder problem
        // or a failed login.
        if (!job.failure().isEmpty()) {
            err << "该宝贝搬家发生异常:" << job.failure() << '\n';
            return 1;
        }
        if (!job.folderProblem().isEmpty()) {
            err << job.folderProblem() << '\n';
            return 3;
        }
        if (job.loginFailed())
            return 3;
        return job.ending() == App::Job::Ending::AllDone ? 0 : 1;
    } catch (const App::DbError &e) {
        err << "图片搬家失败：" << e.message() << '\n';
        return 1;
    }
}

} // namespace Pictures
