/*
 * Wraps one SQLite connection: open checks and configures the file, exec, query, scalar and cached
 * run statements, and the table and column lookups keep lower-cased caches that schema-changing
 * SQL clears. Connections are opened without SQLite's own mutex, so db() gives each thread its own
 * connection to the program file and reopens it whenever setProgramFile bumps the shared
 * generation. Transaction begins a write transaction, or a savepoint when one is already open, and
 * rolls back in its destructor unless committed.
 */
#include "app/Database.h"
#include "app/DatabaseInternal.h"

#include <atomic>

#include <QAtomicInt>
#include <QFile>
#include <QMutex>
#include <memory>
#include <sqlite3.h>

namespace App {

using namespace DbInternal;

DbError::DbError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

Database::Database()
{
    // Every Database gets its own serial, counting from 1, even across threads.
    static std::atomic<quint64> counter{0};
    m_serial = ++counter;
}

Database::~Database()
{
    close();
}

bool Database::open(const QString &path, QString *error)
{
    // Closing first makes open reusable on a live object; the failed helper also closes, so a
    // failed open never leaves a half-set-up handle.
    close();
    QString err;
    auto failed = [&](const QString &msg) {
        m_lastError = msg;
        if (error)
            *error = msg;
        close();
        return false;
    };
    if (!plainFile(path, &err))
        return failed(err);
    sqlite3 *h = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Stored before the check because SQLite can hand back a handle even on failure; it supplies
    // the error text and close then releases it.
    m_handle = h;
    if (rc != SQLITE_OK)
        return failed(h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory"));
    m_fileName = path;
    sqlite3_busy_handler(m_handle, onBusy, nullptr);
    sqlite3_commit_hook(m_handle, onCommit, nullptr);
    // Turns extended result codes off, so callers see only the primary codes.
    sqlite3_extended_result_codes(m_handle, 0);
    // Read the schema before anything that could write: a damaged file fails
    // here and stays as it was.
    if (!tryExec(QStringLiteral("SELECT count(*) FROM sqlite_master"), &err))
        return failed(err);
    {
        // journal_mode returns a row; use a query so the step is checked.
        try {
            Query q(*this, QStringLiteral("PRAGMA journal_mode=WAL"));
            q.next();
        } catch (const DbError &e) {
            return failed(e.message());
        }
    }
    // NORMAL is durable in WAL mode except for the last commits on power loss;
    // a larger page cache keeps big download batches from spilling early.
    // The system's SQLite zeroes every freed page (secure delete): deleting a shop
    // of 10,000 items would write every page it held once more. FAST clears the
    // deleted rows inside the pages it writes anyway and adds no writes.
    if (!tryExec(QStringLiteral("PRAGMA synchronous=NORMAL;PRAGMA cache_size=-32768;PRAGMA secure_delete=FAST"), &err))
        return failed(err);
    m_lastError.clear();
    return true;
}

void Database::forgetSchema()
{
    // Dropping m_memo with the schema caches keeps anything memoised about the old schema from
    // outliving it.
    m_columnCache.clear();
    m_tableCache.clear();
    m_memo.clear();
}

void Database::close()
{
    m_statements.clear();   // finalize before the handle goes
    if (m_handle) {
        // sqlite3_close_v2 defers the real close while statements still exist, so a Query still
        // held elsewhere does not make the close fail.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
    m_fileName.clear();
    forgetSchema();
}

QString Database::lastError() const
{
    // A live handle reports SQLite's latest message; after a failed open the handle is gone and
    // the stored message is returned instead.
    if (m_handle)
        return QString::fromUtf8(sqlite3_errmsg(m_handle));
    return m_lastError;
}

void Database::exec(const QString &sql, const QVariantList &params)
{
    if (params.isEmpty()) {
        if (!m_handle)
            throw DbError(QStringLiteral("database is not open"));
        // Several statements at once (schema scripts) need sqlite3_exec.
        char *msg = nullptr;
        // The message from sqlite3_exec is preferred and must be freed with sqlite3_free; without
        // it the handle's last message is used.
        if (const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &msg); rc != SQLITE_OK) {
            const QString text = msg ? QString::fromUtf8(msg) : lastError();
            sqlite3_free(msg);
            if (isLock(rc))
                throwLocked(text);
            throw DbError(text);
        }
        // The test is on the SQL text only, so any script mentioning these words clears the
        // caches; at worst they are rebuilt on next use.
        if (sql.contains(QLatin1String("ALTER"), Qt::CaseInsensitive)
            || sql.contains(QLatin1String("CREATE"), Qt::CaseInsensitive)
            || sql.contains(QLatin1String("DROP"), Qt::CaseInsensitive))
            forgetSchema();
        return;
    }
    // With parameters the SQL runs as one statement through Query, whose errors propagate as
    // exceptions.
    Query q(*this, sql, params);
    q.exec();
}

// Turns every failure, including non-DbError exceptions, into false, so it can be used where
// nothing may throw.
bool Database::tryExec(const QString &sql, QString *error) noexcept
{
    try {
        exec(sql);
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
    } catch (...) {
        if (error)
            *error = QStringLiteral("unknown error");
    }
    return false;
}

Query Database::query(const QString &sql, const QVariantList &params)
{
    return Query(*this, sql, params);
}

std::shared_ptr<Query> Database::cached(const QString &sql)
{
    auto it = m_statements.find(sql);
    // The map holds one reference itself, so a use count above 1 means a caller still holds the
    // kept statement.
    if (it != m_statements.end() && it->use_count() > 1)
        return std::make_shared<Query>(*this, sql);   // the kept one is in use: never reset it under its holder
    if (it == m_statements.end()) {
        // Past 64 entries the unheld statements are dropped before adding: with 65 kept and 3
        // held, 62 go and the new one makes 4.
        if (m_statements.size() > 64) {
            // Forget only what nobody holds; a held statement dies with its last handle.
            for (auto old = m_statements.begin(); old != m_statements.end();)
                old = old->use_count() == 1 ? m_statements.erase(old) : std::next(old);
        }
        it = m_statements.insert(sql, std::make_shared<Query>(*this, sql));
    }
    std::shared_ptr<Query> q = *it;
    // A statement from the cache is rewound and unbound before reuse, so no row or value from its
    // last use carries over.
    q->reset();
    q->clearBindings();
    return q;
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    Query q(*this, sql, params);
    // No row, or a statement with no columns, gives an invalid QVariant rather than throwing.
    if (!q.next() || q.columnCount() == 0)
        return {};
    return q.value(0);
}

qint64 Database::lastInsertId() const
{
    // A closed database reports 0 here and in changes() instead of touching a null handle.
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

int Database::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}

QStringList Database::tables()
{
    QStringList out;
    // SQLite's own internal tables are left out; names come sorted.
    Query q(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        out << q.text(0);
    return out;
}

bool Database::hasTable(const QString &table)
{
    return !realTableName(table).isEmpty();
}

QString Database::realTableName(const QString &table)
{
    // Filled from tables() on first use and keyed by lower-case name, so "ITEMS" finds "Items"; an
    // unknown name gives "".
    if (m_tableCache.isEmpty())
        for (const QString &t : tables())
            m_tableCache.insert(t.toLower(), t);
    return m_tableCache.value(table.toLower());
}

const Database::Columns &Database::columnsOf(const QString &table)
{
    const QString key = table.toLower();
    auto it = m_columnCache.constFind(key);
    if (it != m_columnCache.constEnd())
        return *it;
    Columns cols;
    // The table name is bound, not spliced into the SQL.
    Query q(*this, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        const QString name = q.text(0);
        cols.names << name;
        cols.byLower.insert(name.toLower(), name);
    }
    static const Columns none;
    // A table with no columns, or none at all, gets a shared empty result and is not cached, so a
    // table created later is found on the next call.
    if (cols.names.isEmpty())
        return none;
    return *m_columnCache.insert(key, cols);
}

QStringList Database::columns(const QString &table)
{
    return columnsOf(table).names;
}

QString Database::realColumnName(const QString &table, const QString &column)
{
    return columnsOf(table).byLower.value(column.toLower());
}

bool Database::inTransaction() const
{
    // Autocommit is off only while a BEGIN or SAVEPOINT is open.
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

// ---------------------------------------------------------------- program file

namespace {
QMutex g_programMutex;
QString g_programFile;
// Bumped by every setProgramFile, so each thread's connection can tell that the program file
// changed.
QAtomicInt g_programGeneration;

struct ThreadConnection {
    Database db;
    int generation = -1;
};
// One connection per thread, created on first use and closed when the thread ends, because the
// handle is opened without SQLite's mutex.
thread_local std::unique_ptr<ThreadConnection> t_connection;
} // namespace

void Database::setProgramFile(const QString &path)
{
    QMutexLocker lock(&g_programMutex);
    g_programFile = path;
    // Ordered increment, paired with the acquire load in db(), so a thread that sees the new
    // generation also sees the new path.
    g_programGeneration.fetchAndAddOrdered(1);
}

QString Database::programFile()
{
    QMutexLocker lock(&g_programMutex);
    return g_programFile;
}

Database &db()
{
    if (!t_connection)
        t_connection = std::make_unique<ThreadConnection>();
    ThreadConnection &c = *t_connection;
    const int gen = g_programGeneration.loadAcquire();
    // The first call always opens, since a new connection starts at generation -1; a later change
    // of file or a closed connection reopens it.
    if (c.generation != gen || !c.db.isOpen()) {
        const QString path = Database::programFile();
        if (path.isEmpty())
            throw DbError(QStringLiteral("no database file"));
        QString err;
        if (!c.db.open(path, &err))
            throw DbError(err);
        c.generation = gen;
    }
    return c.db;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database &db)
    : m_db(db)
{
    // Inside an open transaction a uniquely named savepoint nests instead, such as "sp0" then
    // "sp1".
    if (db.inTransaction()) {
        static QAtomicInt counter;
        m_savepoint = QStringLiteral("sp%1").arg(counter.fetchAndAddRelaxed(1));
        db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        // Take the write lock up front: a deferred transaction that later needs
        // it could fail at once instead of waiting for another connection.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

Transaction::~Transaction()
{
    if (m_active) {
        try {
            // Errors from a rollback in the destructor are swallowed, since a destructor must not
            // throw.
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    // A savepoint is released into the enclosing transaction; only the outer one commits to the
    // file.
    m_db.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // Cleared before the statements run, so a rollback that throws is not tried again by the
    // destructor.
    m_active = false;
    if (m_savepoint.isEmpty()) {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE that follows
        // removes it.
        m_db.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        m_db.exec(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

} // namespace App
