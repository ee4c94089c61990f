/*
 * Keeps one run's journal entry, opening an App::RunJournal on App::db() for each write. open()
 * first marks crashed runs, then decides whether the run is fresh, resumed or refused. Every later
 * change goes through write(), which does nothing while there is no id or once a database error
 * has set `m_broken`. Item results are buffered in `m_failedItems` and `m_savedTotal`;
 * flushItems() writes them before a page, line, list end or finish is written.
 */
#include "RunRecord.h"

#include "app/Database.h"

namespace Download {

RunRecord::Opening RunRecord::open(qint64 resumeId, const QString &market)
{
    Opening o;
    // A refused opening carries no entry, whatever was found before the refusal.
    const auto refuse = [&o](App::Job::Ending ending) {
        o.how = Opened::Refused;
        o.ending = ending;
        o.run.reset();
        return o;
    };
    try {
        App::RunJournal journal(App::db());
        for (const qint64 id : journal.markCrashed())
            m_log(App::crashedRunNotice(id));
        // No run to resume: a Fresh opening without an entry.
        if (resumeId <= 0)
            return o;
        o.run = journal.find(resumeId);
        if (!o.run) {
            m_log(QStringLiteral("没有编号为 %1 的下载记录。").arg(resumeId));
            return refuse(App::Job::Ending::NothingDone);
        }
        // Another marketplace's run would be read with the wrong options.
        if (!o.run->kind.startsWith(market + u'/')) {
            m_log(QStringLiteral("下载记录 %1 不是本平台的下载，不能在这里继续。").arg(resumeId));
            return refuse(App::Job::Ending::NothingDone);
        }
        // The same message serves a run found finished and one the claim reports finished.
        const QString done = QStringLiteral("下载记录 %1 已经全部完成，无需继续。").arg(resumeId);
        if (!o.run->unfinished()) {
            m_log(done);
            return refuse(App::Job::Ending::AllDone);
        }
        // One process a run: two resumes at once would save every item twice.
        qint64 owner = 0;
        // Busy fills `owner` with the process holding the run; any other result means the run is
        // now claimed here.
        switch (journal.claim(resumeId, &owner)) {
        case App::RunJournal::Claim::Busy:
            m_log(App::runBusyNotice(resumeId, owner));
            return refuse(App::Job::Ending::WithFailures);
        case App::RunJournal::Claim::Finished:
            m_log(done);
            return refuse(App::Job::Ending::AllDone);
        default:
            break;
        }
        o.how = Opened::Resume;
        return o;
    } catch (const App::DbError &e) {
        m_log(QStringLiteral("读取下载记录失败：") + e.message());
        // A resume that cannot read the journal is refused, while a fresh run goes on without one:
        // `m_broken` makes begin() and every write do nothing.
        if (resumeId > 0)
            return refuse(App::Job::Ending::NothingDone);
        m_broken = true;
        o.how = Opened::Fresh;
        o.run.reset();
        return o;
    }
}

template<typename F>
void RunRecord::write(F &&change)
{
    // Before begin() or reopen() the id is 0, so changes are skipped without a word.
    if (m_broken || m_id.load() <= 0)
        return;
    try {
        App::RunJournal j(App::db());
        change(j, m_id.load());
    } catch (const App::DbError &e) {
        // The download itself goes on; it only cannot be continued from here.
        m_broken = true;
        m_log(QStringLiteral("下载记录写入失败，本次下载中断后将无法继续：") + e.message());
    }
}

void RunRecord::begin(const QString &kind, const QString &addresses, const QString &options)
{
    if (m_broken)
        return;
    try {
        App::RunJournal j(App::db());
        m_id = j.begin(kind, addresses, options);
        // Pruning is in the same try, so a prune failure also sets `m_broken` even though the
        // entry was begun.
        j.prune();
    } catch (const App::DbError &e) {
        m_broken = true;
        m_log(QStringLiteral("下载记录写入失败，本次下载中断后将无法继续：") + e.message());
    }
}

void RunRecord::reopen(const App::RunEntry &run)
{
    // The id is set before write(), which skips everything while the id is 0.
    m_id = run.id;
    m_failedItems = run.failedItems;
    write([](App::RunJournal &j, qint64 id) { j.reopen(id); });
}

void RunRecord::restart()
{
    m_failedItems.clear();
    m_itemsDirty = false;
    write([](App::RunJournal &j, qint64 id) {
        j.lineStarted(id, 0, QString());
        j.setItems(id, 0, 0, {});
    });
}

void RunRecord::setShop(const QString &shopId)
{
    write([&](App::RunJournal &j, qint64 id) { j.setShop(id, shopId); });
}

void RunRecord::pageDone(int pagesDone, const QString &nextPage)
{
    flushItems();
    write([&](App::RunJournal &j, qint64 id) { j.pageDone(id, pagesDone, nextPage); });
}

void RunRecord::lineStarted(int line, const QString &shopId)
{
    flushItems();
    write([&](App::RunJournal &j, qint64 id) { j.lineStarted(id, line, shopId); });
}

void RunRecord::listWalked()
{
    // Only the first call writes listDone.
    if (m_listComplete)
        return;
    m_listComplete = true;
    flushItems();
    write([](App::RunJournal &j, qint64 id) { j.listDone(id); });
}

void RunRecord::itemEnded(const QString &url, const QString &entry, bool done, int savedTotal)
{
    const qsizetype before = m_failedItems.size();
    // Drops any earlier entry whose first tab-separated field is this address, so a retried item
    // replaces its old entry rather than adding a second one.
    m_failedItems.removeIf([&](const QString &f) { return f.section(u'\t', 0, 0) == url; });
    if (!done)
        m_failedItems << entry;
    m_savedTotal = savedTotal;
    // For example, a saved item that was never on the list leaves the size unchanged and waits for
    // the next flush, while a saved item that was on the list shrinks it and is written now.
    m_itemsDirty = true;
    // A failed item is written at once; a saved one is in the shop already,
    // which is what a continued run goes by, so its count can wait (one
    // write per item would cost every download a database write).
    if (!done || m_failedItems.size() != before)
        flushItems();
}

void RunRecord::flushItems()
{
    // Nothing changed since the last write, so no database write is made.
    if (!m_itemsDirty)
        return;
    m_itemsDirty = false;
    write([&](App::RunJournal &j, qint64 id) { j.setItems(id, m_savedTotal, int(m_failedItems.size()), m_failedItems); });
}

void RunRecord::finish(bool stopped, bool complete, int failedPictures)
{
    flushItems();
    // Stopped wins over Failed: a stopped run with failed items is journalled as Stopped.
    QStringView state = App::RunState::Done;
    if (stopped)
        state = App::RunState::Stopped;
    else if (!complete || !m_failedItems.isEmpty() || failedPictures > 0)
        state = App::RunState::Failed;
    write([&](App::RunJournal &j, qint64 id) { j.finish(id, state); });
    // The resume hint is logged only for Stopped or Failed runs that have an entry.
    if (state != QStringView(App::RunState::Done) && id() > 0)
        m_log(QStringLiteral("本次下载未全部完成，可以继续上次未完成的下载（记录 %1）。").arg(id()));
}

} // namespace Download
