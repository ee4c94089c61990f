#include "edit/EditJob.h"

#include "app/Database.h"

#include <QScopeGuard>
#include <memory>
#include <utility>

namespace Edit {

EditJob::EditJob(QObject *parent)
    : App::Job(parent)
{
}

void EditJob::run()
{
    App::Database &db = App::db();
    App::ItemStore store(db);
    m_sinceFlush.start();
    const int total = int(m_ids.size());
    int i = 0;

    // Items are written in batches of at most a tenth of a second: each item
    // by one statement or inside its own savepoint (all of it or none of it),
    // the batch committed before its lines are logged. A stop, a pause or the end commits what is
    // done; a failed item leaves only itself untouched.
    std::unique_ptr<App::Transaction> batch;
    int batchFirst = 0, batchLast = 0, batchChanged = 0;
    QStringList batchLines, batchRecords;
    const auto dropBatch = [&](const QString &why) {
        batch.reset();   // rolls back what is left of it
        m_failed += batchChanged;
        say(QStringLiteral("第 %1 至第 %2 个宝贝保存失败，未修改：%3").arg(batchFirst + 1).arg(batchLast + 1).arg(why));
        batchLines.clear();
        batchRecords.clear();
        batchChanged = 0;
    };
    const auto commitBatch = [&] {
        if (batch) {
            try {
                batch->commit();
                batch.reset();
                m_changed += batchChanged;
            } catch (const App::DbError &e) {
                dropBatch(e.message());
                return;
            }
        }
        m_pending += std::exchange(batchLines, {});
        m_pendingRecords += std::exchange(batchRecords, {});
        batchChanged = 0;
    };
    const auto flush = [&](bool force) {
        if (!force && batchLines.size() + m_pending.size() < 500 && m_sinceFlush.elapsed() < 100)
            return;
        commitBatch();
        emitPending(i, total);
    };
    // Whatever ends the run, what is done is kept and the lines reach the log.
    const auto atEnd = qScopeGuard([&] { flush(true); });

    QStringList columns = m_columns;
    if (!columns.contains(QStringLiteral("id"), Qt::CaseInsensitive))
        columns.prepend(QStringLiteral("id"));
    App::ItemStore::RowReader reader(store, columns);
    const auto readRow = [&](qint64 id) -> std::optional<QVariantMap> {
        if (!reader.seek(id))
            return std::nullopt;
        QVariantMap row = reader.query().row();
        reader.finish();
        return row;
    };

    if (m_check) {
        for (qint64 id : std::as_const(m_ids)) {
            if (isStopped())
                break;
            const auto row = readRow(id);
            if (!row)
                continue;
            if (const auto problem = m_check(*row)) {
                m_refusal = *problem;
                say(m_refusal);
                setEnding(Ending::NothingDone);
                return;
            }
        }
    }

    for (; i < total; ++i) {
        if (isPaused())
            flush(true);
        if (isStopped() || !waitWhilePaused())
            break;
        const qint64 id = m_ids[i];
        const auto row = readRow(id);
        if (!row) {
            batchLines << QStringLiteral("第 %1 个宝贝（id %2）已不存在，跳过。").arg(i + 1).arg(id);
            continue;
        }
        ItemEdit edit = m_op(i, *row);
        const bool write = edit.remove || (edit.changes && !edit.changes->isEmpty());
        if (write) {
            try {
                if (!batch) {
                    batchFirst = i;
                    batch = std::make_unique<App::Transaction>(db);
                }
                batchLast = i;
                if (edit.remove)
                    store.remove({id});
                else
                    store.updateOne(id, *edit.changes);
            } catch (const App::DbError &e) {
                ++m_failed;
                const QString line = QStringLiteral("第 %1 个宝贝（id %2）保存失败，未修改：%3").arg(i + 1).arg(id).arg(e.message());
                // Some failures (a full disk) end the whole open transaction:
                // then the batch before this item is lost too.
                if (batch && !db.inTransaction()) {
                    batchLast = i - 1;
                    dropBatch(e.message());
                }
                batchLines << line;
                flush(false);
                continue;
            }
            ++batchChanged;
        }
        batchLines += edit.log;
        batchRecords += edit.records;
        flush(false);
    }
    if (i < total) {
        m_stopped = true;
        m_notReached = total - i;
        commitBatch();
        say(QStringLiteral("已停止：第 %1 至第 %2 个宝贝（共 %3 个）未修改。").arg(i + 1).arg(total).arg(m_notReached));
    }
    commitBatch();
    if (m_stopped || m_failed > 0)
        setEnding(Ending::WithFailures);
}

void EditJob::emitPending(qint64 done, qint64 total)
{
    m_sinceFlush.restart();
    if (!m_pending.isEmpty()) {
        QStringList lines = std::exchange(m_pending, {});
        for (QString &line : lines)
            line = App::printableLogText(line);   // titles come from pages
        emit logLines(lines);
    }
    for (const QString &line : std::exchange(m_pendingRecords, {}))
        emit record(App::printableLogText(line));
    emit progress(done, total);
}

} // namespace Edit
