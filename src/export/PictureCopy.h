#pragma once
// Copies stored pictures into the package's picture folder, replacing files
// of the same name. The copies run on the picture pool while the export goes
// on building the package text.
#include "app/PicturePool.h"
#include "export/TaobaoPackage.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <memory>

namespace Export {

enum class CopyResult { Failed, Created, Replaced };

// One file, written under a temporary name beside the target and renamed
// when complete: on failure the target is as it was before.
CopyResult copyPictureFile(const QString &source, const QString &target);

// The copies run on the program's picture pool, one task per package line.
class PictureCopier
{
public:
    // `stop`: the export job's flag; copies it still has in line are dropped on Stop.
    explicit PictureCopier(App::PicturePool::StopFlag stop = {});
    ~PictureCopier(); // waits for the copies queued so far
    PictureCopier(const PictureCopier &) = delete;
    PictureCopier &operator=(const PictureCopier &) = delete;

    void copy(const QList<PictureCopy> &pictures);
    // Waits until every queued copy is done.
    void finish();
    // Skips the copies not begun yet, then waits for the running ones.
    void cancel();
    // After finish(): copies that failed, and the files that did not exist before.
    int failures() const { return m_failures.load(); }
    QStringList created() const;
    // The source files of the failed copies.
    QStringList failed() const;

private:
    bool cancelled() const { return m_cancelled.load() || (m_stop && m_stop->load()); }
    void copyAll(const QList<PictureCopy> &pictures);
    void taskEnded();

    App::PicturePool::StopFlag m_stop;
    std::atomic_bool m_cancelled{false};
    std::atomic_int m_failures{0};
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    int m_pending = 0;   // tasks queued or running
    QStringList m_created;
    QStringList m_failed;
};

} // namespace Export
