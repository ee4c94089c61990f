/*
 * Records download runs in the DownloadRun table through the shared Database connection, one row
 * per run keyed by RunID. A run is created by begin() or taken over by reopen() or claim(), moves
 * forward through setShop(), pageDone(), listDone() and setItems(), and ends with finish(); each
 * of these writes stamps UpdateTime. The State column and the stored process id let markCrashed()
 * and claim() tell a run whose process has gone from one still in progress. find(),
 * lastUnfinished() and list() build RunEntry values from one shared column list, and prune() trims
 * old finished rows.
 */
#include "app/RunJournal.h"

#include "app/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cerrno>
#include <csignal>

namespace App {

namespace {

// Local time text for StartTime, UpdateTime and EndTime; it has whole seconds only, so two writes
// in one second carry the same stamp.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// Shared by find(), lastUnfinished() and list(); entryOf() reads the columns by name, so each name
// here must be one it asks for.
const QString kColumns = QStringLiteral(
    "RunID, JobKind, Addresses, Options, ShopID, PagesDone, NextPage, ListDone, ItemsSaved, ItemsFailed, "
    "FailedItems, State, StartTime, UpdateTime, EndTime");

// FailedItems holds one address a line and blank lines are dropped, so an empty column gives an
// empty list.
RunEntry entryOf(const Query &q)
{
    RunEntry e;
    e.id = q.toInt64(QStringLiteral("RunID"));
    e.kind = q.text(QStringLiteral("JobKind"));
    e.addresses = q.text(QStringLiteral("Addresses"));
    e.options = q.text(QStringLiteral("Options"));
    e.shopId = q.text(QStringLiteral("ShopID"));
    e.pagesDone = q.toInt(QStringLiteral("PagesDone"));
    e.nextPage = q.text(QStringLiteral("NextPage"));
    e.listDone = q.toInt(QStringLiteral("ListDone")) != 0;
    e.saved = q.toInt(QStringLiteral("ItemsSaved"));
    e.failed = q.toInt(QStringLiteral("ItemsFailed"));
    e.failedItems = q.text(QStringLiteral("FailedItems")).split(u'\n', Qt::SkipEmptyParts);
    e.state = q.text(QStringLiteral("State"));
    e.started = q.text(QStringLiteral("StartTime"));
    e.updated = q.text(QStringLiteral("UpdateTime"));
    e.ended = q.text(QStringLiteral("EndTime"));
    return e;
}

// Zero and negative ids count as gone. Signal 0 sends nothing and only checks that the process
// exists; EPERM means it exists but belongs to another user, so it is still alive.
bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // This process is alive by definition, and the system call is skipped.
    if (pid == QCoreApplication::applicationPid())
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString crashedRunNotice(qint64 id)
{
    return QStringLiteral("下载记录 %1 未正常结束，可以继续上次未完成的下载。").arg(id);
}

RunJournal::RunJournal(Database &db)
    : m_db(db)
{
}

// The row starts as running and owned by this process, with StartTime and UpdateTime set to one
// stamp; the counters take their column defaults. The new RunID is returned.
qint64 RunJournal::begin(const QString &kind, const QString &addresses, const QString &options)
{
    const QString t = now();
    m_db.exec(QStringLiteral("INSERT INTO DownloadRun (JobKind, Addresses, Options, State, Pid, StartTime, UpdateTime) "
                             "VALUES (?,?,?,?,?,?,?)"),
              {kind, addresses, options, QString::fromUtf16(RunState::Running), QCoreApplication::applicationPid(), t, t});
    return m_db.lastInsertId();
}

// Takes the row whoever holds it; claim() is the checked form. Clearing EndTime makes an ended run
// look in progress again.
void RunJournal::reopen(qint64 id)
{
    m_db.exec(QStringLiteral("UPDATE DownloadRun SET State=?, Pid=?, UpdateTime=?, EndTime=NULL WHERE RunID=?"),
              {QString::fromUtf16(RunState::Running), QCoreApplication::applicationPid(), now(), id});
}

// The read and the write happen inside one transaction. Example: run 7 is running under pid 4100
// and that process still exists, so the result is Busy with *ownerPid set to 4100; if pid 4100 is
// gone, or the row is stopped, crashed or failed, this process writes its own pid and gets
// Claimed.
RunJournal::Claim RunJournal::claim(qint64 id, qint64 *ownerPid)
{
    Transaction tx(m_db);   // BEGIN IMMEDIATE: the look and the take are one step
    Query q(m_db, QStringLiteral("SELECT State, Pid FROM DownloadRun WHERE RunID=?"), {id});
    if (!q.next())
        return Claim::Missing;
    const QString state = q.text(0);
    const qint64 pid = q.toInt64(1);
    if (state == QStringView(RunState::Done))
        return Claim::Finished;
    // A running row that this process already owns is taken again instead of being refused.
    if (state == QStringView(RunState::Running) && pid != QCoreApplication::applicationPid() && processAlive(pid)) {
        if (ownerPid)
            *ownerPid = pid;
        return Claim::Busy;
    }
    m_db.exec(QStringLiteral("UPDATE DownloadRun SET State=?, Pid=?, UpdateTime=?, EndTime=NULL WHERE RunID=?"),
              {QString::fromUtf16(RunState::Running), QCoreApplication::applicationPid(), now(), id});
    tx.commit();
    return Claim::Claimed;
}

QString runBusyNotice(qint64 id, qint64 pid)
{
    return QStringLiteral("下载记录 %1 正在由另一个程序(进程 %2)下载，不能同时继续。请等它结束后再试。").arg(id).arg(pid);
}

void RunJournal::setShop(qint64 id, const QString &shopId)
{
    m_db.exec(QStringLiteral("UPDATE DownloadRun SET ShopID=?, UpdateTime=? WHERE RunID=?"), {shopId, now(), id});
}

// Overwrites the count instead of adding to it, so the caller passes the running total of pages.
void RunJournal::pageDone(qint64 id, int pagesDone, const QString &nextPage)
{
    m_db.exec(QStringLiteral("UPDATE DownloadRun SET PagesDone=?, NextPage=?, UpdateTime=? WHERE RunID=?"),
              {pagesDone, nextPage, now(), id});
}

void RunJournal::listDone(qint64 id)
{
    m_db.exec(QStringLiteral("UPDATE DownloadRun SET ListDone=1, UpdateTime=? WHERE RunID=?"), {now(), id});
}

// Replaces all three values with the caller's totals; the failed addresses are joined one a line,
// and entryOf() splits them back.
void RunJournal::setItems(qint64 id, int saved, int failed, const QStringList &failedItems)
{
    m_db.exec(QStringLiteral("UPDATE DownloadRun SET ItemsSaved=?, ItemsFailed=?, FailedItems=?, UpdateTime=? "
                             "WHERE RunID=?"),
              {saved, failed, failedItems.join(u'\n'), now(), id});
}

// Pid is cleared in every state, so the row no longer names a process. EndTime and UpdateTime get
// the same stamp, and StartTime is kept.
void RunJournal::finish(qint64 id, QStringView state)
{
    const QString t = now();
    // A finished run keeps a short entry: what it needed to go on is no longer needed.
    const bool done = state == QStringView(RunState::Done);
    m_db.exec(done ? QStringLiteral("UPDATE DownloadRun SET State=?, Pid=NULL, UpdateTime=?, EndTime=?, "
                                    "Options=NULL, NextPage=NULL, FailedItems=NULL WHERE RunID=?")
                   : QStringLiteral("UPDATE DownloadRun SET State=?, Pid=NULL, UpdateTime=?, EndTime=? WHERE RunID=?"),
              {state.toString(), t, t, id});
}

// The ids are collected first, and the inner block closes the query before any update runs. Each
// UPDATE repeats State=running, so a row that another process claimed or finished in between is
// left alone; its id is still returned.
QList<qint64> RunJournal::markCrashed()
{
    QList<qint64> gone;
    {
        Query q(m_db, QStringLiteral("SELECT RunID, Pid FROM DownloadRun WHERE State=?"),
                {QString::fromUtf16(RunState::Running)});
        while (q.next())
            if (!processAlive(q.toInt64(QStringLiteral("Pid"))))
                gone << q.toInt64(QStringLiteral("RunID"));
    }
    for (qint64 id : gone)
        m_db.exec(QStringLiteral("UPDATE DownloadRun SET State=?, Pid=NULL WHERE RunID=? AND State=?"),
                  {QString::fromUtf16(RunState::Crashed), id, QString::fromUtf16(RunState::Running)});
    return gone;
}

std::optional<RunEntry> RunJournal::find(qint64 id)
{
    Query q(m_db, QStringLiteral("SELECT %1 FROM DownloadRun WHERE RunID=?").arg(kColumns), {id});
    if (!q.next())
        return std::nullopt;
    return entryOf(q);
}

// An empty kind or empty addresses matches every row through the ?='' test, which is why each
// filter value is bound twice. Only stopped, crashed and failed rows qualify, never a running one,
// and the highest RunID wins.
std::optional<RunEntry> RunJournal::lastUnfinished(const QString &kind, const QString &addresses)
{
    Query q(m_db, QStringLiteral("SELECT %1 FROM DownloadRun WHERE State IN (?,?,?) "
                                 "AND (?='' OR JobKind=?) AND (?='' OR Addresses=?) ORDER BY RunID DESC LIMIT 1")
                      .arg(kColumns),
            {QString::fromUtf16(RunState::Stopped), QString::fromUtf16(RunState::Crashed),
             QString::fromUtf16(RunState::Failed), kind, kind, addresses,
             addresses});
    if (!q.next())
        return std::nullopt;
    return entryOf(q);
}

QList<RunEntry> RunJournal::list()
{
    QList<RunEntry> all;
    Query q(m_db, QStringLiteral("SELECT %1 FROM DownloadRun ORDER BY RunID DESC").arg(kColumns));
    while (q.next())
        all << entryOf(q);
    return all;
}

// Counts rows before and after the delete to return how many went. Only done rows are ever
// deleted. Example: 60 done and 3 crashed with keepFinished 50 removes the 10 oldest done rows and
// returns 10. A negative keepFinished is no limit in SQLite, so nothing is deleted.
int RunJournal::prune(int keepFinished)
{
    const int before = m_db.scalar(QStringLiteral("SELECT count(*) FROM DownloadRun")).toInt();
    m_db.exec(QStringLiteral("DELETE FROM DownloadRun WHERE State=? AND RunID NOT IN "
                             "(SELECT RunID FROM DownloadRun WHERE State=? ORDER BY RunID DESC LIMIT ?)"),
              {QString::fromUtf16(RunState::Done), QString::fromUtf16(RunState::Done), keepFinished});
    return before - m_db.scalar(QStringLiteral("SELECT count(*) FROM DownloadRun")).toInt();
}

} // namespace App
