#pragma once
// Copies stored pictures into the package's picture folder, replacing files
// of the same name. The copies run on a few worker threads while the export
// goes on building the package text.
#include "export/TaobaoPackage.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <atomic>

namespace Export {

enum class CopyResult { Failed, Created, Replaced };

// One file. A partly written target is removed on failure.
CopyResult copyPictureFile(const QString &source, const QString &target);

class PictureCopier
{
public:
    explicit PictureCopier(int threads = 2);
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

private:
    QThreadPool m_pool;
    std::atomic_int m_failures{0};
    std::atomic_bool m_cancelled{false};
    mutable QMutex m_mutex;
    QStringList m_created;
};

} // namespace Export
