#pragma once
// The picture files of one download run, for every marketplace: how many are
// still on their way and how many could not be stored, and the rows' missing
// lists written as they land. Shared by the job and its downloads, since a
// picture may land after its job object is gone.
#include "app/LandedPictures.h"

#include <QMutex>
#include <QWaitCondition>
#include <functional>
#include <memory>

namespace Download {

class RunPictures
{
public:
    // `stored`: a picture path as the rows keep it.
    explicit RunPictures(std::function<QString(const QString &)> stored) : m_stored(std::move(stored)) {}

    // `count` downloads start; notStarted() takes back one that never did.
    void starting(int count = 1);
    void notStarted();
    // What a download calls when it ends: its file is in place, or not.
    static std::function<void(const QString &, bool)> onLanded(const std::shared_ptr<RunPictures> &pictures);
    // Waits for every download (not after Stop), writes what landed so far
    // (later ones are written as they land) and returns how many failed.
    int finish(const std::function<bool()> &stopped);

private:
    void landed(const QString &path, bool stored);

    std::function<QString(const QString &)> m_stored;
    QMutex m_mutex;
    QWaitCondition m_done;
    int m_pending = 0;
    int m_failed = 0;
    App::LandedPictures m_landed;
};

} // namespace Download
