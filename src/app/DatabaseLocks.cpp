// How connections wait for each other: the busy handler, the commit count,
// lock time-outs and the job scopes that stop a job after one.
#include "app/Database.h"
#include "app/DatabaseInternal.h"

#include <atomic>

#include <QElapsedTimer>
#include <QThread>
#include <sqlite3.h>

namespace App {

QString databaseLockedMessage()
{
    return QStringLiteral("数据库正被其它程序使用(另一个本软件窗口、karvelo-cli 或数据库工具)，等待后仍无法写入，已停止。"
                          "请关闭正在使用数据库的程序，然后再试。");
}

namespace {

std::atomic<int> g_busyTimeoutMs{Database::DefaultBusyTimeoutMs};
std::atomic<quint64> g_commits{0};
std::atomic<quint64> g_lockTimeouts{0};
std::atomic<int> g_jobScopes{0};
std::atomic_bool g_lockedOut{false};
std::atomic<void (*)()> g_lockHook{nullptr};

} // namespace

namespace DbInternal {

int onCommit(void *)
{
    g_commits.fetch_add(1, std::memory_order_relaxed);
    return 0;   // let it commit
}

// sqlite3_busy_timeout's wait, with a way out: after one wait inside a job ran
// out, the others give up at once.
int onBusy(void *, int count)
{
    thread_local QElapsedTimer waited;
    if (count == 0)
        waited.start();
    if (g_lockedOut.load())
        return 0;
    if (waited.elapsed() >= g_busyTimeoutMs.load())
        return 0;
    QThread::msleep(count < 10 ? 1 + count * 2 : 25);
    return 1;
}

bool isLock(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// A statement could not get its lock in time: note it, then the error to throw.
[[noreturn]] void throwLocked(const QString &)
{
    g_lockTimeouts.fetch_add(1);
    if (g_jobScopes.load() > 0)
        g_lockedOut = true;
    if (auto hook = g_lockHook.load())
        hook();
    // Callers log what they catch: in the seller's words, not SQLite's.
    throw DbLockedError(QString::fromUtf16(kDatabaseLockedText));
}

} // namespace DbInternal

void Database::setBusyTimeoutMs(int ms) { g_busyTimeoutMs = ms > 0 ? ms : DefaultBusyTimeoutMs; }
int Database::busyTimeoutMs() { return g_busyTimeoutMs.load(); }
quint64 Database::commitCount() { return g_commits.load(); }
quint64 Database::lockTimeoutCount() { return g_lockTimeouts.load(); }
void Database::setLockTimeoutHook(void (*hook)()) { g_lockHook = hook; }

void Database::beginJobScope()
{
    if (g_jobScopes.fetch_add(1) == 0)
        g_lockedOut = false;
}

void Database::endJobScope()
{
    if (g_jobScopes.fetch_sub(1) == 1)
        g_lockedOut = false;
}

} // namespace App
