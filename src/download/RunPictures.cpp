#include "RunPictures.h"

namespace Download {

void RunPictures::starting(int count)
{
    const QMutexLocker guard(&m_mutex);
    m_pending += count;
}

void RunPictures::notStarted()
{
    const QMutexLocker guard(&m_mutex);
    --m_pending;
    m_done.wakeAll();
}

std::function<void(const QString &, bool)> RunPictures::onLanded(const std::shared_ptr<RunPictures> &pictures)
{
    return [pictures](const QString &path, bool stored) { pictures->landed(path, stored); };
}

void RunPictures::landed(const QString &path, bool stored)
{
    if (stored) {
        bool last;
        {
            const QMutexLocker guard(&m_mutex);
            last = m_pending == 1;
        }
        // Queued before it counts as done: the job's end writes it.
        m_landed.add(m_stored(path), last);
    }
    const QMutexLocker guard(&m_mutex);
    --m_pending;
    if (!stored)
        ++m_failed;
    m_done.wakeAll();
}

int RunPictures::finish(const std::function<bool()> &stopped)
{
    int failed;
    {
        QMutexLocker guard(&m_mutex);
        while (m_pending > 0 && !stopped())
            m_done.wait(&m_mutex, 200);
        failed = m_failed;
    }
    // What landed so far is off the missing lists before the job ends; a
    // picture still on its way after a stop is written as it lands.
    m_landed.close();
    return failed;
}

} // namespace Download
