#pragma once
// The category loop of the property downloads: walks the item list in list
// order, skips unchecked items, items without a category, categories already
// handled in this run and (unless forced) categories already downloaded, and
// hands every other category once to its route. The category property set
// download and the publish-page download run the same loop with their routes.
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace Props {

struct LoopEntry {
    bool checked = false;
    qint64 cid = 0;   // 0: the item has no category
};

class CategoryRoute {
public:
    virtual ~CategoryRoute() = default;
    // Throws App::DbError when the tables cannot be read.
    virtual bool isDownloaded(qint64 cid) = 0;
    // Fetches, stores and marks the category; logs its own failure. True when stored.
    virtual bool fetchAndStore(qint64 cid) = 0;
};

struct LoopHooks {
    std::function<void(const QString &)> log;
    std::function<bool()> stopped;
    std::function<void(int ms)> sleep;   // the pause after every fetched category
    int pauseMs = 1000;
};

struct LoopResult {
    int fetched = 0;   // categories stored
    int failed = 0;    // categories whose fetch or store failed
    bool stopped = false;
    QSet<qint64> handled;
};

// Logs "下载属性完成！" at its end only when no category failed.
LoopResult runCategoryLoop(const QList<LoopEntry> &entries, bool downAll, CategoryRoute &route,
                           const LoopHooks &hooks);

} // namespace Props
