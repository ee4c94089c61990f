/*
 * Walks the entries once in order, checking for a stop before each entry. Each category that
 * passes the skips goes to the route, followed by a pause. The result counts fetched and failed
 * categories and holds every category handed to the route.
 */
#include "props/CategoryLoop.h"

#include "app/Database.h"

namespace Props {

LoopResult runCategoryLoop(const QList<LoopEntry> &entries, bool downAll, CategoryRoute &route,
                           const LoopHooks &hooks)
{
    LoopResult result;
    for (int i = 0; i < entries.size(); ++i) {
        // n is the 1-based list position used in the log lines.
        const QString n = QString::number(i + 1);
        if (hooks.stopped()) {
            hooks.log(QStringLiteral("线程被终止..."));
            result.stopped = true;
            break;
        }
        const LoopEntry &e = entries[i];
        if (!e.checked) {
            hooks.log(QStringLiteral("第 ") + n + QStringLiteral(" 个宝贝未被选中，跳过下载属性"));
            continue;
        }
        hooks.log(QStringLiteral("正在下载第 ") + n + QStringLiteral(" 个宝贝的属性..."));
        if (e.cid == 0) {
            hooks.log(QStringLiteral("第 ") + n + QStringLiteral(" 个宝贝没有宝贝类目，跳过。"));
            continue;
        }
        // Repeated categories are skipped silently. A category enters handled before its fetch, so
        // a failed one is not retried later in the same run.
        if (result.handled.contains(e.cid))
            continue;
        if (!downAll) {
            bool downloaded = false;
            // When the tables cannot be read, downloaded stays false and the category is fetched
            // anyway after the warning.
            try {
                downloaded = route.isDownloaded(e.cid);
            } catch (const App::DbError &) {
                hooks.log(QStringLiteral("下载属性失败. 4.35版或以上版本与旧版不兼容，请重新下载软件并全新使用，"
                                         "切勿与旧版混一起使用，否则下载不了宝贝属性！"));
            }
            if (downloaded)
                continue;
        }
        result.handled.insert(e.cid);
        if (route.fetchAndStore(e.cid))
            ++result.fetched;
        else
            ++result.failed;
        // The pause follows each fetch attempt only; skipped entries cost no wait.
        if (hooks.sleep && hooks.pauseMs > 0)
            hooks.sleep(hooks.pauseMs);
    }
    // A run with failed categories is summed up by its job, never as "完成".
    if (!result.stopped && result.failed == 0)
        hooks.log(QStringLiteral("下载属性完成！"));
    return result;
}

} // namespace Props
