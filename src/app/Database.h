#pragma once
// SQLite access for the item database. One connection per thread: the window
// and every worker job open their own handle to the same file (WAL, busy
// timeout), so no handle is ever shared between threads.
//
// Values always travel as bound parameters; no caller puts a value into SQL
// text. Columns are read by name without regard to case (`price` == `Price`),
// and NULL reads as empty text, 0 or false.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct sqlite3_context;

namespace App {

// A failing statement, open or step. what() is the UTF-8 message; message() the same as text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Another program held the database's lock for longer than the busy wait.
class DbLockedError : public DbError {
public:
    using DbError::DbError;
};

// What a DbLockedError says, and the one line a job logs when it stops for
// a lock held elsewhere.
inline constexpr char16_t kDatabaseLockedText[] = u"数据库被其它程序占用，无法写入";
QString databaseLockedMessage();

class Database;

// A yes/no column as every reader takes it: NULL -> false; a number -> nonzero;
// text -> "true"/"false" (any case, blanks trimmed) or a number that is nonzero
// ("1", "-1", "0.5"); any other text ("yes", "") -> false.
bool storedBool(const QVariant &value);

// One prepared statement. Bind values positionally (`?`) or by name (`:name`),
// then step with next() (rows) or exec() (no rows). Reading a column that the
// statement does not return throws DbError.
class Query {
public:
    Query(Database &db, const QString &sql);   // throws DbError when it does not prepare
    Query(Database &db, const QString &sql, const QVariantList &params);
    ~Query();
    Query(Query &&other) noexcept;
    Query &operator=(Query &&other) noexcept;
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Fluent binding. bind(v) takes the next `?`; bind(":name", v) a named one.
    // Invalid/null QVariant -> NULL, bool -> 0/1, QDateTime -> "yyyy-MM-dd hh:mm:ss.zzz",
    // QDate -> "yyyy-MM-dd", QByteArray -> blob, numbers as numbers, the rest as text.
    Query &bind(const QVariant &value);
    Query &bind(const QString &name, const QVariant &value);
    Query &bindAll(const QVariantList &values);
    // By position (from 1), as bind(v) would bind it there. bindTextAt binds
    // text without a QString of it: an empty view is '', not NULL.
    Query &bindAt(int index, const QVariant &value);
    Query &bindTextAt(int index, QStringView text);

    bool next();    // steps to the next row; false at the end; throws DbError on failure
    void exec();    // runs to completion (statements without rows)
    void reset();   // back to before the first row; bindings stay; positional binding restarts at 1
    void clearBindings();   // every parameter back to NULL

    int columnCount() const;
    QString columnName(int index) const;
    int columnIndex(const QString &name) const;   // case-insensitive; -1 when absent
    bool hasColumn(const QString &name) const { return columnIndex(name) >= 0; }

    // Current row, by name (case-insensitive) or index.
    bool isNull(const QString &column) const;
    QString text(const QString &column) const;      // NULL -> ""; a real prints as "%.15g" ("100", "12.5")
    int toInt(const QString &column) const;         // NULL -> 0
    qint64 toInt64(const QString &column) const;    // NULL -> 0
    double toDouble(const QString &column) const;   // NULL -> 0
    bool toBool(const QString &column) const;       // storedBool() of the value
    QDateTime toDateTime(const QString &column) const;   // invalid when NULL or unparsable
    QVariant value(const QString &column) const;    // typed as stored; NULL -> invalid QVariant

    bool isNull(int index) const;
    QString text(int index) const;
    qint64 toInt64(int index) const;
    double toDouble(int index) const;
    QVariant value(int index) const;

    // The row as column name -> value (names as the table spells them).
    QVariantMap row() const;

private:
    int indexOrThrow(const QString &column) const;
    void checkParameter(int index) const;
    [[noreturn]] void fail(const QString &what) const;

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    // The UTF-8 of each text parameter, kept until that parameter is bound
    // again: SQLite reads it in place instead of copying every value.
    QList<QByteArray> m_texts;
    QHash<QString, int> m_columns;   // lower-case name -> index
    int m_nextParam = 1;
    bool m_hasRow = false;
    bool m_done = false;
};

// The values one call of a function of ours gets from SQLite, read in place:
// texts as the file stores them (UTF-8), without a copy.
class SqlArgs {
public:
    SqlArgs(int count, sqlite3_value **values) : m_count(count), m_values(values) {}
    int count() const { return m_count; }
    bool isNull(int index) const;
    bool isText(int index) const;
    QByteArrayView utf8(int index) const;   // the text's bytes (valid until the call returns)
    qint64 toInt64(int index) const;
    QVariant value(int index) const;        // typed as Query::value() reads it

private:
    int m_count;
    sqlite3_value **m_values;
};

// What such a call gives back.
class SqlResult {
public:
    explicit SqlResult(sqlite3_context *context) : m_context(context) {}
    void setInt(qint64 value);
    void setUtf8(QByteArrayView text);   // copied
    // Not copied: the bytes stay as they are until the statement has ended.
    void setUtf8Kept(QByteArrayView text);
    void setNull();

private:
    sqlite3_context *m_context;
};

// A function must not throw through SQLite: a DbError it throws fails the statement with its message.
using SqlFunction = std::function<void(const SqlArgs &args, SqlResult &result)>;

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing database file read-write. Never creates a file: a missing
    // file, an empty file, a file that is not an SQLite database and one whose
    // header or schema cannot be read all fail here, and the file is left
    // exactly as it was. Then switches to WAL and sets the busy timeout.
    bool open(const QString &path, QString *error = nullptr);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    QString fileName() const { return m_fileName; }
    QString lastError() const;
    sqlite3 *handle() const { return m_handle; }

    // Statement without rows; throws DbError.
    void exec(const QString &sql, const QVariantList &params = {});
    // The same, but returns false (and the message) instead of throwing.
    bool tryExec(const QString &sql, QString *error = nullptr) noexcept;
    // Prepared statement with optional positional parameters.
    Query query(const QString &sql, const QVariantList &params = {});
    // A prepared statement kept for reuse on this connection (savers run the
    // same INSERT thousands of times), reset and with its bindings cleared.
    // The handle stays good for as long as the caller holds it; while it is
    // held, another call with the same text gets a statement of its own.
    std::shared_ptr<Query> cached(const QString &sql);
    // Per-connection memo of derived SQL text (keyed by the caller), forgotten
    // whenever the schema changes through this connection.
    QString &memo(const QString &key) { return m_memo[key]; }
    // Unique for the life of the process: tells connections apart even when
    // one is made at the address of a closed one.
    quint64 serial() const { return m_serial; }
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    // A function this connection's statements can call (`args` values, -1:
    // any number), until removeFunction() or close. Not deterministic: SQLite
    // calls it for every row it reaches. Throws DbError.
    void defineFunction(const QString &name, int args, const SqlFunction &function);
    void removeFunction(const QString &name, int args);

    qint64 lastInsertId() const;
    int changes() const;   // rows changed by the last statement

    // Schema facts.
    bool hasTable(const QString &table);                    // case-insensitive
    QStringList tables();
    QString realTableName(const QString &table);            // as the file spells it; "" when absent
    QStringList columns(const QString &table);              // as the table spells them
    QString realColumnName(const QString &table, const QString &column);   // "" when absent

    bool inTransaction() const;

    // How long a statement waits for another connection's lock (default 30 s,
    // `[Database] BusyTimeoutSec`). Once a wait inside a job has run out, every
    // later wait gives up at once until the job scope ends, so a job stops
    // instead of waiting again item after item.
    static constexpr int DefaultBusyTimeoutMs = 30000;
    static void setBusyTimeoutMs(int ms);
    static int busyTimeoutMs();
    // Commits made by any connection of this process, and busy waits that ran
    // out: a front end compares them before and after a job.
    static quint64 commitCount();
    static quint64 lockTimeoutCount();
    // Called (from the thread whose wait ran out) at each lock time-out.
    static void setLockTimeoutHook(void (*hook)());
    // Between begin and end, a run-out wait makes later waits give up at once.
    static void beginJobScope();
    static void endJobScope();

    // What a file is, read through SQLite only (no descriptor of ours ever
    // touches a live database): a read-only connection reads its schema.
    enum class Probe { Ok, Missing, Empty, NotADatabase, Damaged, Unreadable };
    static Probe probe(const QString &path, QString *error = nullptr);

    // The program's database file, set once at start-up (or by tests/CLI).
    // Every thread then reaches it through App::db().
    static void setProgramFile(const QString &path);
    static QString programFile();

private:
    sqlite3 *m_handle = nullptr;
    QString m_fileName;
    QString m_lastError;
    struct Columns {
        QStringList names;
        QHash<QString, QString> byLower;
    };
    const Columns &columnsOf(const QString &table);
    QHash<QString, Columns> m_columnCache;
    QHash<QString, QString> m_tableCache;   // lower-case -> real name
    QHash<QString, QString> m_memo;
    quint64 m_serial;
    QHash<QString, std::shared_ptr<Query>> m_statements;
    void forgetSchema();
};

// This thread's own connection to the program's database file, opened on first
// use (and reopened when the program file changes). Throws DbError when the
// file cannot be opened. Worker jobs call this on their own thread.
Database &db();

// RAII transaction: commit() makes it stick; leaving the scope without commit
// rolls back. Nests: an inner guard becomes a savepoint.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    Database &m_db;
    QString m_savepoint;   // empty for the outermost guard
    bool m_active = true;
};

} // namespace App
