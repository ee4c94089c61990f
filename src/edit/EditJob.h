#pragma once
// One batch edit over a list of item rows, on App::Job: every row is read,
// handed to the operation and, when it changed, written at once as one
// statement (a deletion inside its own savepoint); the writes are committed at least every tenth of a second
// and before their log lines go out. A stop or a failed write leaves each row
// either fully edited or untouched; rows done so far stay done, and the log
// names what was and was not edited. With a column rewrite, SQLite edits many
// rows per statement; a statement that fails is undone and its rows go one by one.
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Job.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace Edit {

// What an operation makes of one row.
struct ItemEdit {
    std::optional<App::ItemChanges> changes;   // nothing: the row stays as it is
    bool remove = false;                       // delete the row
    QStringList log;
    QStringList records;                       // lines for the dialog's record page
};

// What a column rewrite makes of one row.
struct RowRewrite {
    bool known = false;               // false: the operation decides for this row
    std::optional<QByteArray> text;   // the new UTF-8 text; nothing: unchanged
    QStringList log;
};

// An operation that changes one text column and nothing else, done by SQLite
// itself: one UPDATE rewrites many rows, the new text made from the stored
// bytes. `rewrite` gets the row's id (argument 0), then the job's columns in
// setColumns() order; it must give what the operation gives, or not known.
struct ColumnRewrite {
    QString column;
    std::function<RowRewrite(int index, const App::SqlArgs &row)> rewrite;
};

// `index` counts the rows from 0 in list order.
using EditOperation = std::function<ItemEdit(int index, const QVariantMap &row)>;
// Run over every row before anything is written: a message refuses the whole batch.
using RowCheck = std::function<std::optional<QString>(const QVariantMap &row)>;

class EditJob final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditJob)

public:
    explicit EditJob(QObject *parent = nullptr);

    void setItems(const QList<qint64> &ids) { m_ids = ids; }
    // The columns the operation reads (id is always there).
    void setColumns(const QStringList &columns) { m_columns = columns; }
    void setOperation(const EditOperation &op) { m_op = op; }
    void setCheck(const RowCheck &check) { m_check = check; }
    // Optional: the same operation many rows at a time (a stop or a pause then
    // waits for the rows of one statement, a few tens of ms).
    void setRewrite(const ColumnRewrite &rewrite) { m_rewrite = rewrite; }

    // After the end: rows written (or deleted), rows whose write failed, rows
    // never reached because of a stop, and the refusal of the check.
    int changed() const { return m_changed; }
    int failed() const { return m_failed; }
    int notReached() const { return m_notReached; }
    bool wasStopped() const { return m_stopped; }
    QString refusal() const { return m_refusal; }

signals:
    void record(const QString &line);
    // The job's log lines, in order, a batch at a time (a run over a whole
    // shop would otherwise post an event per line to the window). Job's
    // logLine only carries a failure that ended the run.
    void logLines(const QStringList &lines);

protected:
    void run() override;

private:
    void say(const QString &line) { m_pending << line; }
    void emitPending(qint64 done, qint64 total);

    QList<qint64> m_ids;
    QStringList m_pending;
    QStringList m_pendingRecords;
    QStringList m_columns;
    EditOperation m_op;
    RowCheck m_check;
    ColumnRewrite m_rewrite;
    int m_changed = 0;
    int m_failed = 0;
    int m_notReached = 0;
    bool m_stopped = false;
    QString m_refusal;
    QElapsedTimer m_sinceFlush;
};

} // namespace Edit
