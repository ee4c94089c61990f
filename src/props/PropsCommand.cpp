/*
 * Runs the property download for one shop from the command line. It looks up the shop and its
 * items, configures one TDownloadPropThr_2013 job from the request, and hands the job to the
 * caller's runJob. The job's log lines are written to out with a time stamp while it runs. The
 * exit code is computed from the job's outcome flags after runJob returns, and database errors
 * become code 1.
 */
#include "props/PropsCommand.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "props/DownloadPropThr.h"
#include "web/Accounts.h"

#include <QTime>

namespace Props {

QString propsLogLine(const QString &text)
{
    // Example: "下载开始" at 09:05:03 becomes "09:05:03 下载开始".
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + text;
}

int runPropsCommand(const PropsRequest &request, QTextStream &out, QTextStream &err,
                    const std::function<void(TDownloadPropThr_2013 &)> &runJob)
{
    try {
        const auto shop = App::ShopStore(App::db()).findByKeyOrRow(request.shopKey);
        if (!shop) {
            err << "找不到店铺 " << request.shopKey << '\n';
            return 3;
        }
        QList<LoopEntry> entries;
        // Every item of the shop becomes an entry, not only the checked ones. The flag is true for
        // all items when ids is absent, otherwise only for the listed ids.
        for (const App::TItem &item : App::ItemStore(App::db()).itemsOfShop(shop->ShopID))
            entries.append({!request.ids || request.ids->contains(item.id), item.Cid});
        if (entries.isEmpty()) {
            err << "当间没有宝贝,请先选择您下载了宝贝的店." << '\n';
            return 3;
        }
        // A non-Taobao shop only gets a warning in the log; the download still goes ahead.
        if (shop->ShopType2 != 0)
            out << propsLogLine(QStringLiteral("您下载的宝贝不是淘宝宝贝,下载属性前请一定要先点过软件界面右边的 匹配宝贝类目 "
                                               "，否则下载不到属性!"))
                << '\n';

        TDownloadPropThr_2013 job;
        job.setEntries(entries);
        job.setShopID(shop->ShopID);
        job.setDownType(request.route);
        job.setDownAll(request.force);
        job.setAutoFill(request.autoFill);
        job.setSettings(ServiceSettings::load());
        job.setCategoryPause(request.pauseMs);
        // The login address is only read for the open-platform route when loginFile is set. An
        // empty or missing address is reported and still set, so the job runs without login.
        if (request.route == TDownloadPropThr_2013::OpenPlatformTool && request.loginFile) {
            const auto accounts = Web::Accounts::process();
            const QString login = accounts ? accounts->loginUrlFromFile() : QString();
            if (login.isEmpty())
                err << "login.txt 不存在或为空，将不登录下载\n";
            job.setLoginURL(login);
        }
        // Lines of a job on its own thread arrive queued on this one.
        QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) {
            out << propsLogLine(line) << '\n';
            out.flush();
        });
        out << propsLogLine(QStringLiteral("下载属性线程已启动...")) << '\n';
        runJob(job);
        out << propsLogLine(QStringLiteral("线程退出.")) << '\n';
        out.flush();
        // Any one of outright failure, a stop, or a failed category turns the exit code to 1.
        const bool clean = !job.failedOutright() && !job.wasStopped() && job.categoriesFailed() == 0;
        return clean ? 0 : 1;
    } catch (const App::DbError &e) {
        err << "下载属性失败：" << e.message() << '\n';
        return 1;
    }
}

} // namespace Props
