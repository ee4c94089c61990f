#include "export/PictureCopy.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Export {

#ifdef Q_OS_LINUX
namespace {

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool copyData(int in, int out, off_t size)
{
    // copy_file_range lets the kernel (or the file system) move the bytes, as cp does.
    off_t left = size;
    bool kernelCopy = true;
    while (left > 0 && kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
        } else if (n == 0) {
            break; // the file shrank meanwhile
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            kernelCopy = false;
        } else {
            return false;
        }
    }
    if (kernelCopy)
        return true;
    char buf[128 * 1024];
    for (;;) {
        const ssize_t r = ::read(in, buf, sizeof buf);
        if (r == 0)
            return true;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(out, buf + done, size_t(r - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

CopyResult copyPictureFile(const QString &source, const QString &target)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    Fd in{::open(src.constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return CopyResult::Failed;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return CopyResult::Failed;
    // A new file (an export into a fresh folder makes only these) is written in
    // place, as cp does: a failed copy removes it again, and the package file
    // appears only after every copy, so a broken one is never part of a package.
    {
        Fd direct{::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
        if (direct.fd >= 0) {
            bool ok = copyData(in.fd, direct.fd, st.st_size);
            ok = (::close(direct.fd) == 0) && ok;
            direct.fd = -1;
            if (ok)
                return CopyResult::Created;
            ::unlink(dst.constData());
            return CopyResult::Failed;
        }
        if (errno != EEXIST)
            return CopyResult::Failed;
    }
    // An old file is replaced by one written under a hidden name in the same
    // folder and renamed when whole: a failed copy leaves the old one as it was.
    const qsizetype slash = dst.lastIndexOf('/');
    QByteArray temp = dst.left(slash + 1) + '.' + dst.mid(slash + 1) + ".XXXXXX";
    Fd out{::mkostemp(temp.data(), O_CLOEXEC)};
    if (out.fd < 0)
        return CopyResult::Failed;
    ::fchmod(out.fd, 0644);
    bool ok = copyData(in.fd, out.fd, st.st_size);
    ok = (::close(out.fd) == 0) && ok;
    out.fd = -1;
    // Created or replaced: a cancelled export takes back only what it created.
    const bool created = ok && ::access(dst.constData(), F_OK) != 0;
    if (!ok || ::rename(temp.constData(), dst.constData()) != 0) {
        ::unlink(temp.constData());
        return CopyResult::Failed;
    }
    return created ? CopyResult::Created : CopyResult::Replaced;
}
#else
CopyResult copyPictureFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return CopyResult::Failed;
    const bool created = !QFile::exists(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return CopyResult::Failed;
    const QByteArray data = in.readAll();
    if (out.write(data) != data.size() || !out.flush()) {
        out.close();
        out.remove();
        return CopyResult::Failed;
    }
    return created ? CopyResult::Created : CopyResult::Replaced;
}
#endif

PictureCopier::PictureCopier(App::PicturePool::StopFlag stop)
    : m_stop(std::move(stop))
{
}

PictureCopier::~PictureCopier() { finish(); }

namespace {

// Ends a copy task's share of the copier when the pool is done with it, run
// or dropped alike (a dropped task is destroyed without running).
class Ticket
{
public:
    explicit Ticket(PictureCopier *copier, void (PictureCopier::*ended)()) : m_copier(copier), m_ended(ended) {}
    ~Ticket() { (m_copier->*m_ended)(); }
    Q_DISABLE_COPY_MOVE(Ticket)

private:
    PictureCopier *m_copier;
    void (PictureCopier::*m_ended)();
};

} // namespace

void PictureCopier::copy(const QList<PictureCopy> &pictures)
{
    if (pictures.isEmpty())
        return;
    {
        const QMutexLocker lock(&m_mutex);
        ++m_pending;
    }
    auto ticket = std::make_shared<Ticket>(this, &PictureCopier::taskEnded);
    App::PicturePool::instance().start([this, pictures, ticket] { copyAll(pictures); }, {}, m_stop);
}

void PictureCopier::copyAll(const QList<PictureCopy> &pictures)
{
    for (const PictureCopy &p : pictures) {
        if (cancelled())
            return;
        switch (copyPictureFile(p.source, p.target)) {
        case CopyResult::Failed: {
            ++m_failures;
            const QMutexLocker lock(&m_mutex);
            m_failed << p.source;
            break;
        }
        case CopyResult::Created: {
            const QMutexLocker lock(&m_mutex);
            m_created << p.target;
            break;
        }
        case CopyResult::Replaced:
            break;
        }
    }
}

void PictureCopier::taskEnded()
{
    const QMutexLocker lock(&m_mutex);
    if (--m_pending == 0)
        m_idle.wakeAll();
}

void PictureCopier::finish()
{
    QMutexLocker lock(&m_mutex);
    while (m_pending > 0)
        m_idle.wait(&m_mutex);
}

void PictureCopier::cancel()
{
    m_cancelled = true;
    finish();
}

QStringList PictureCopier::failed() const
{
    QMutexLocker lock(&m_mutex);
    return m_failed;
}

QStringList PictureCopier::created() const
{
    QMutexLocker lock(&m_mutex);
    return m_created;
}

} // namespace Export
