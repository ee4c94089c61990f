/*
 * Mounts a tmpfs of the given size over a temporary directory when the process runs as root, and
 * otherwise records the reason in m_why. The destructor detaches the mount. fill and makeReadOnly
 * drive the mounted disk into the full or read-only state a test needs.
 */
#include "SmallDisk.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace Test {

SmallDisk::SmallDisk(int kilobytes)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("full-disk test needs root to mount a tmpfs");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_why = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts lazily, so the directory can still be removed while files on it are
    // open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() const
{
    QFile f(file(QStringLiteral("filler")));
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // Writes 4096-byte blocks until a write comes up short or a flush fails, which is how a full
    // tmpfs shows. A failed open leaves the disk as it was.
    while (f.write(block) == block.size() && f.flush()) {
    }
}

bool SmallDisk::makeReadOnly() const
{
    return m_mounted
        && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

} // namespace Test
