#include "edit/EditJob.h"

#include "app/Database.h"

#include <QScopeGuard>
#include <utility>

namespace Edit {

EditJob::EditJob(QObject *parent)
    : App::Job(parent)
{
}

void EditJob::run()
{
    App::ItemStore store(App::db());
    m_sinceFlush.start();
    const int total = int(m_ids.size());
    int i = 0;
    // Whatever ends the run, the lines so far reach the log.
    const auto flushAtEnd = qScopeGuard([&] { flush(i, total, true); });
    QStringList columns = m_columns;
    if (!columns.contains(QStringLiteral("id"), Qt::CaseInsensitive))
        columns.prepend(QStringLiteral("id"));
    App::ItemStore::RowReader reader(store, columns);
    const auto readRow = [&](qint64 id) -> std::optional<QVariantMap> {
        if (!reader.seek(id))
            return std::nullopt;
        QVariantMap row = reader.query().row();
        // No read stays open across the row's write.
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
        if (isStopped() || !waitWhilePaused())
            break;
        const qint64 id = m_ids[i];
        const auto row = readRow(id);
        if (!row) {
            say(QStringLiteral("第 %1 个宝贝（id %2）已不存在，跳过。").arg(i + 1).arg(id));
            continue;
        }
        ItemEdit edit = m_op(i, *row);
        bool written = true;
        try {
            if (edit.remove)
                store.remove({id});
            else if (edit.changes && !edit.changes->isEmpty())
                store.update(QHash<qint64, App::ItemChanges>{{id, *edit.changes}});
            else
                written = false;
        } catch (const App::DbError &e) {
            ++m_failed;
            say(QStringLiteral("第 %1 个宝贝（id %2）保存失败，未修改：%3").arg(i + 1).arg(id).arg(e.message()));
            flush(i + 1, total, false);
            continue;
        }
        m_pending += edit.log;
        m_pendingRecords += edit.records;
        if (written)
            ++m_changed;
        flush(i + 1, total, false);
    }
    if (i < total) {
        m_stopped = true;
        m_notReached = total - i;
        say(QStringLiteral("已停止：第 %1 至第 %2 个宝贝（共 %3 个）未修改。").arg(i + 1).arg(total).arg(m_notReached));
    }
    if (m_stopped || m_failed > 0)
        setEnding(Ending::WithFailures);
}

void EditJob::flush(qint64 done, qint64 total, bool force)
{
    if (!force && m_pending.size() < 500 && m_sinceFlush.elapsed() < 100)
        return;
    m_sinceFlush.restart();
    if (!m_pending.isEmpty())
        emit logLines(std::exchange(m_pending, {}));
    for (const QString &line : std::exchange(m_pendingRecords, {}))
        emit record(line);
    emit progress(done, total);
}

} // namespace Edit
