#include "app/LandedPictures.h"

#include "app/Database.h"
#include "app/ItemStore.h"

#include <utility>

namespace App {

LandedPictures::LandedPictures(int intervalMs) : m_intervalMs(intervalMs) {}

LandedPictures::~LandedPictures()
{
    close();
}

void LandedPictures::add(const QString &path, bool now)
{
    // The lock is held while writing: once close() has returned, nothing it
    // should have written is still on its way.
    const QMutexLocker lock(&m_mutex);
    m_waiting << path;
    // The first picture goes at once, the ones that follow it closely together.
    if (now || m_closed || !m_sinceWrite.isValid() || m_sinceWrite.elapsed() >= m_intervalMs)
        writeLocked();
}

void LandedPictures::close()
{
    const QMutexLocker lock(&m_mutex);
    m_closed = true;
    writeLocked();
}

int LandedPictures::writes() const
{
    const QMutexLocker lock(&m_mutex);
    return m_writes;
}

void LandedPictures::writeLocked()
{
    if (m_waiting.isEmpty())
        return;
    const QStringList paths = std::exchange(m_waiting, {});
    m_sinceWrite.restart();
    try {
        ItemStore(db()).picturesLanded(paths);
        ++m_writes;
    } catch (const DbError &) {
        // The entries stay: a picture then counts as missing, never the reverse.
    }
}

} // namespace App
