#include "edit/EditJob.h"

#include "app/Database.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <memory>
#include <utility>

namespace Edit {

namespace {

// Rows of a rewrite, a statement at a time: karvelo_edit() decides each row
// in the WHERE clause (unchanged rows are not written), karvelo_take() hands
// SQLite the new text.
class ChunkRewriter {
public:
    static constexpr int kMaxRows = 512;

    struct Slot {
        bool visited = false;
        std::optional<QByteArray> text;
        QStringList log, records;
    };

    ChunkRewriter(App::Database &db, const QStringList &columns, const ColumnRewrite &rewrite, const EditOperation &op)
        : m_db(db), m_rewrite(rewrite), m_op(op)
    {
        const QString table = db.realTableName(QStringLiteral("ItemInfo"));
        const auto quoted = [](const QString &name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; };
        QStringList args{QStringLiteral("id")};
        for (const QString &c : columns) {
            const QString real = db.realColumnName(table, c);
            if (real.isEmpty())
                throw App::DbError(QStringLiteral("no such column: ItemInfo.%1").arg(c));
            m_names << real;
            args << quoted(real);
        }
        const QString target = db.realColumnName(table, rewrite.column);
        if (target.isEmpty() || !m_names.contains(target))
            throw App::DbError(QStringLiteral("no such column: ItemInfo.%1").arg(rewrite.column));
        m_target = target;
        QStringList marks;
        for (int k = 0; k < kMaxRows; ++k)
            marks << QStringLiteral("?");
        db.defineFunction(QStringLiteral("karvelo_edit"), int(args.size()), [this](const App::SqlArgs &a, App::SqlResult &r) { edit(a, r); });
        db.defineFunction(QStringLiteral("karvelo_take"), 1, [this](const App::SqlArgs &a, App::SqlResult &r) { take(a, r); });
        m_arity = int(args.size());
        m_query = std::make_unique<App::Query>(
            db, QStringLiteral("UPDATE %1 SET %2=karvelo_take(id) WHERE id IN (%3) AND karvelo_edit(%4)")
                    .arg(quoted(table), quoted(target), marks.join(u','), args.join(u',')));
    }
    ~ChunkRewriter()
    {
        m_query.reset();
        m_db.removeFunction(QStringLiteral("karvelo_edit"), m_arity);
        m_db.removeFunction(QStringLiteral("karvelo_take"), 1);
    }

    // Rewrites the rows [first, first + ids.size()) of the list (no id twice);
    // throws DbError, and then SQLite has undone the whole statement.
    const QList<Slot> &run(int first, const QList<qint64> &ids)
    {
        m_first = first;
        m_at.clear();
        m_slots = QList<Slot>(ids.size());
        for (qsizetype k = 0; k < ids.size(); ++k)
            m_at.insert(ids[k], int(k));
        m_query->reset();
        m_query->clearBindings();
        for (qint64 id : ids)
            m_query->bind(id);
        m_query->exec();
        return m_slots;
    }

private:
    void edit(const App::SqlArgs &a, App::SqlResult &r)
    {
        const int k = m_at.value(a.toInt64(0), -1);
        if (k < 0) {
            r.setInt(0);
            return;
        }
        Slot &slot = m_slots[k];
        slot = Slot{};
        slot.visited = true;
        RowRewrite rw = m_rewrite.rewrite(m_first + k, a);
        if (rw.known) {
            slot.text = std::move(rw.text);
            slot.log = std::move(rw.log);
        } else {
            // The operation itself, on the row as a reader would have it.
            QVariantMap row{{QStringLiteral("id"), a.value(0)}};
            for (qsizetype c = 0; c < m_names.size(); ++c)
                row.insert(m_names[c], a.value(int(c) + 1));
            ItemEdit e = m_op(m_first + k, row);
            if (e.remove)
                throw App::DbError(QStringLiteral("a rewrite does not delete rows"));
            if (e.changes && !e.changes->isEmpty()) {
                if (e.changes->size() != 1 || e.changes->firstKey().compare(m_target, Qt::CaseInsensitive) != 0
                    || e.changes->first().typeId() != QMetaType::QString)
                    throw App::DbError(QStringLiteral("a rewrite changes one text column"));
                slot.text = e.changes->first().toString().toUtf8();
            }
            slot.log = std::move(e.log);
            slot.records = std::move(e.records);
        }
        r.setInt(slot.text ? 1 : 0);
    }

    void take(const App::SqlArgs &a, App::SqlResult &r)
    {
        const int k = m_at.value(a.toInt64(0), -1);
        if (k < 0 || !m_slots[k].text)
            throw App::DbError(QStringLiteral("no new text for this row"));
        r.setUtf8Kept(*m_slots[k].text);   // kept until the next run()
    }

    App::Database &m_db;
    ColumnRewrite m_rewrite;
    EditOperation m_op;
    QStringList m_names;
    QString m_target;
    int m_arity = 0;
    std::unique_ptr<App::Query> m_query;
    int m_first = 0;
    QHash<qint64, int> m_at;
    QList<Slot> m_slots;
};

} // namespace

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
    int flushLines = 500;
    const auto flush = [&](bool force) {
        if (!force && batchLines.size() + m_pending.size() < flushLines && m_sinceFlush.elapsed() < 100)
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

    // One row by the operation, written at once.
    const auto editRow = [&] {
        const qint64 id = m_ids[i];
        const auto row = readRow(id);
        if (!row) {
            batchLines << QStringLiteral("第 %1 个宝贝（id %2）已不存在，跳过。").arg(i + 1).arg(id);
            return;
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
                return;
            }
            ++batchChanged;
        }
        batchLines += edit.log;
        batchRecords += edit.records;
        flush(false);
    };

    // The rows of one statement: false when it failed (nothing of it is
    // written) and its rows are to go one by one.
    std::unique_ptr<ChunkRewriter> rewriter;
    if (m_rewrite.rewrite) {
        try {
            rewriter = std::make_unique<ChunkRewriter>(db, m_columns, m_rewrite, m_op);
        } catch (const App::DbError &) {
            rewriter.reset();   // the rows go one by one, as without a rewrite
        }
    }
    // A rewrite goes through a shop in a few seconds: its lines still go out
    // within a tenth of a second, but fewer commits and WAL checkpoints (each
    // a sync) keep it close to what SQLite alone takes.
    std::optional<int> autoCheckpoint;
    if (rewriter) {
        flushLines = 4000;
        autoCheckpoint = db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt();
        db.tryExec(QStringLiteral("PRAGMA wal_autocheckpoint=4000"));
    }
    const auto restoreCheckpoint = qScopeGuard([&] {
        if (autoCheckpoint)
            db.tryExec(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(*autoCheckpoint));
    });
    int chunkRows = 32;
    int oneByOneUntil = 0;   // the rows of a failed statement
    const auto rewriteChunk = [&]() -> bool {
        QList<qint64> ids;
        QSet<qint64> seen;
        for (int k = i; k < total && ids.size() < chunkRows && !seen.contains(m_ids[k]); ++k) {
            ids << m_ids[k];
            seen.insert(m_ids[k]);
        }
        QElapsedTimer took;
        took.start();
        const int first = i;
        try {
            if (!batch) {
                batchFirst = first;
                batch = std::make_unique<App::Transaction>(db);
            }
            const QList<ChunkRewriter::Slot> &rows = rewriter->run(first, ids);
            for (qsizetype k = 0; k < rows.size(); ++k) {
                const ChunkRewriter::Slot &slot = rows[k];
                if (!slot.visited) {
                    batchLines << QStringLiteral("第 %1 个宝贝（id %2）已不存在，跳过。").arg(first + k + 1).arg(ids[k]);
                    continue;
                }
                if (slot.text) {
                    ++batchChanged;
                    batchLast = first + int(k);
                }
                batchLines += slot.log;
                batchRecords += slot.records;
            }
        } catch (const App::DbError &e) {
            if (batch && !db.inTransaction()) {
                if (batchFirst < first) {
                    batchLast = first - 1;
                    dropBatch(e.message());
                } else {
                    batch.reset();
                }
            }
            oneByOneUntil = first + int(ids.size());
            return false;
        }
        i = first + int(ids.size());
        // Statements of a few tens of ms: a stop or a pause is not kept waiting.
        const qint64 ms = took.elapsed();
        if (ms < 20 && chunkRows < ChunkRewriter::kMaxRows)
            chunkRows *= 2;
        else if (ms > 60 && chunkRows > 1)
            chunkRows /= 2;
        flush(false);
        return true;
    };

    while (i < total) {
        if (isPaused())
            flush(true);
        if (isStopped() || !waitWhilePaused())
            break;
        if (rewriter && i >= oneByOneUntil && rewriteChunk())
            continue;
        editRow();
        ++i;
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
