/*
 * Runs the command-line export. runExportCommand finds the shop and lists all its items, checking
 * the requested rows. It then hands the list to one of two jobs: TExportThr for the classic layout
 * (through runClassic), or TExportCSV2015_thr for the Taobao and Alibaba packages, configured from
 * the request and the checked save path. The jobs' log lines, and the package job's progress, go
 * to out with the elapsed mm:ss in front. The caller's runJob runs the job, or else it runs on the
 * calling thread.
 */
#include "export/ExportCommand.h"

#include "app/Config.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "export/ExportPaths.h"
#include "export/PackageOptions.h"
#include "export/ClassicPackage.h"
#include "export/TExportCSV2015_thr.h"
#include "export/TExportThr.h"
#include "web/TextUtils.h"

#include <QDir>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

namespace Export {

namespace {

QString clock(const QElapsedTimer &t)
{
    // Minutes and seconds are two digits each: 75 s gives "01:15". Minutes above 99 keep all their
    // digits, so 6000 s gives "100:00".
    const qint64 s = t.elapsed() / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int runClassic(const App::TShop &shop, const QList<TExportCSV2015_thr::ListEntry> &entries,
               const ExportRequest &request, QTextStream &out, const std::function<void(App::Job &)> &runJob)
{
    QElapsedTimer timer;
    timer.start();
    TExportThr job;
    job.setCSVType(0);
    job.setSellPro(request.options.sellPro);
    job.setShop(shop);
    // The entries are copied into TExportThr's own entry type. Only sellPro comes from the
    // request's options.
    QList<TExportThr::ListEntry> list;
    for (const auto &e : entries)
        list.append({e.id, e.checked});
    job.setEntries(list);
    const QString fileName = QDir::fromNativeSeparators(Web::Trim(request.savePath));
    job.setFileName(fileName);
    // setFileName can move the target to the imported shop's own CSV file; that change is logged
    // before the run.
    if (job.targetFile() != fileName)
        out << clock(timer) << ' ' << QStringLiteral("导入的店铺写回原CSV文件: ") << job.targetFile() << '\n';
    // The lambda holds out and timer by reference, which is valid only because the job ends before
    // this function returns.
    QObject::connect(&job, &App::Job::logLine, [&](const QString &line) {
        out << clock(timer) << ' ' << line << '\n';
        out.flush();
    });
    if (runJob) {
        runJob(job);
        // This delivers logLine signals still queued from the worker thread, so they reach out
        // before the final flush.
        QCoreApplication::sendPostedEvents(&job);
    } else {
        job.runHere();
    }
    out.flush();
    // The exit code is 0 only when the job exported and no picture failed; otherwise it is 1.
    return job.outcome() == TExportThr::Outcome::Exported && job.pictureFailures() == 0 ? 0 : 1;
}

} // namespace

const QList<ExportFlag> &exportFlags()
{
    // Each flag points to a PackageOptions member, so one table drives both --NAME and --no-NAME.
    // Note that "seven-day-return" sets newPrepay.
    static const QList<ExportFlag> flags = {
        {"properties", &PackageOptions::properties},       {"sell-props", &PackageOptions::sellPro},
        {"fill-props", &PackageOptions::fillPro},          {"desc", &PackageOptions::addDesc},
        {"custom-sku-names", &PackageOptions::customSkuName}, {"food-props", &PackageOptions::foodProperties},
        {"wap-desc", &PackageOptions::wapDesc},            {"sell-promise", &PackageOptions::sellPromise},
        {"seven-day-return", &PackageOptions::newPrepay},
    };
    return flags;
}

PackageOptions savedExportOptions()
{
    App::Config config;
    return readExportOptions(config.ini());
}

int runExportCommand(const ExportRequest &request, QTextStream &out, QTextStream &err,
                     const std::function<void(App::Job &)> &runJob)
{
    const QString &shopKey = request.shopKey;
    const QString &savePath = request.savePath;
    const PackageOptions &options = request.options;
    try {
        const auto shop = App::ShopStore(App::db()).findByKeyOrRow(shopKey);
        if (!shop) {
            err << "找不到店铺 " << shopKey << '\n';
            return 1;
        }
        // The list the window would show, checked as asked.
        QList<TExportCSV2015_thr::ListEntry> entries;
        for (const App::TItem &item : App::ItemStore(App::db()).itemsOfShop(shop->ShopID))
            entries.append({item.id, !request.ids || request.ids->contains(item.id)});

        // Imported shops may overwrite their package in checkSavePath. The classic layout skips
        // that check and lets TExportThr choose the target.
        const bool imported = shop->ShopType2 == App::PlatformCsv;
        QElapsedTimer timer;
        timer.start();
        if (request.layout == ExportRequest::Layout::Classic)
            return runClassic(*shop, entries, request, out, runJob);

        const PathCheck check = checkSavePath(savePath, imported);
        if (!check.ok) {
            err << check.message << '\n';
            return 1;
        }
        TExportCSV2015_thr job;
        // The CSV type is 2 for Alibaba and 0 for Taobao. The login id is set in both cases.
        job.setCSVType(request.layout == ExportRequest::Layout::Alibaba ? 2 : 0);
        job.setLoginId(alibabaLoginId());
        job.setSavePath(check.savePath);
        job.setIMGPath(check.pictureDir);
        job.setShop(*shop);
        job.setEntries(entries);
        job.setExportEncode(request.encode);
        job.setOptions(options);
        job.setTBSellPromiss(options.sellPromise);
        job.setTBNewPrepay(options.newPrepay);

        QObject::connect(&job, &App::Job::logLine, [&](const QString &line) {
            out << clock(timer) << ' ' << line << '\n';
            out.flush();
        });
        QObject::connect(&job, &App::Job::progress, [&](qint64 n, qint64 total) {
            // This prints n+1 over total-1: n=0 with total=11 shows "1/10".
            out << clock(timer) << ' ' << TExportCSV2015_thr::progressText(n) << ' ' << (n + 1) << '/' << (total - 1)
                << '\n';
        });
        if (runJob) {
            runJob(job);
            QCoreApplication::sendPostedEvents(&job);   // log lines queued before the end
        } else {
            job.runHere();
        }
        out << clock(timer) << ' ' << job.summaryText() << '\n';
        out.flush();
        return job.outcome() == TExportCSV2015_thr::Outcome::Exported && job.pictureFailures() == 0 ? 0 : 1;
    } catch (const App::DbError &e) {
        err << "导出异常：" << e.message() << '\n';
        return 1;
    }
}

} // namespace Export
