#include "app/Database.h"

#include <atomic>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QMutex>
#include <memory>
#include <sqlite3.h>

namespace App {

DbError::DbError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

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
    throw DbLockedError(QStringLiteral("数据库被其它程序占用，无法写入"));
}

} // namespace

// ---------------------------------------------------------------- Query

Query::Query(Database &db, const QString &sql)
    : m_db(&db)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("database is not open"));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DbError(msg);
    }
    if (!m_stmt)
        throw DbError(QStringLiteral("empty statement"));
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i)).toLower();
        if (!m_columns.contains(name))   // the first of equal names wins, as a lookup by name did
            m_columns.insert(name, i);
    }
}

Query::Query(Database &db, const QString &sql, const QVariantList &params)
    : Query(db, sql)
{
    bindAll(params);
}

Query::~Query()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Query::Query(Query &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_columns(std::move(other.m_columns))
    , m_nextParam(other.m_nextParam)
    , m_hasRow(other.m_hasRow)
    , m_done(other.m_done)
{
}

Query &Query::operator=(Query &&other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_columns = std::move(other.m_columns);
        m_nextParam = other.m_nextParam;
        m_hasRow = other.m_hasRow;
        m_done = other.m_done;
    }
    return *this;
}

void Query::fail(const QString &what) const
{
    throw DbError(what);
}

void Query::bindAt(int index, const QVariant &v)
{
    if (index < 1 || index > sqlite3_bind_parameter_count(m_stmt))
        fail(QStringLiteral("parameter %1 out of range").arg(index));
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default: {
            // UTF-8 is the file's encoding; binding it saves SQLite a conversion.
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(m_db->handle())));
}

Query &Query::bind(const QVariant &value)
{
    bindAt(m_nextParam++, value);
    return *this;
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    const QByteArray n = name.toUtf8();
    int index = sqlite3_bind_parameter_index(m_stmt, n.constData());
    if (index == 0 && !n.isEmpty() && n[0] != ':' && n[0] != '@' && n[0] != '$')
        index = sqlite3_bind_parameter_index(m_stmt, (":" + n).constData());
    if (index == 0)
        fail(QStringLiteral("no parameter %1").arg(name));
    bindAt(index, value);
    return *this;
}

Query &Query::bindAll(const QVariantList &values)
{
    for (const QVariant &v : values)
        bind(v);
    return *this;
}

bool Query::next()
{
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    m_done = true;
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db->handle()));
        sqlite3_reset(m_stmt);
        if (isLock(rc))
            throwLocked(msg);
        fail(msg);
    }
    return false;
}

void Query::exec()
{
    while (next()) {
    }
}

void Query::reset()
{
    sqlite3_reset(m_stmt);
    m_hasRow = false;
    m_done = false;
    m_nextParam = 1;
}

void Query::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
    m_nextParam = 1;
}

int Query::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Query::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

int Query::columnIndex(const QString &name) const
{
    return m_columns.value(name.toLower(), -1);
}

int Query::indexOrThrow(const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        fail(QStringLiteral("no column %1").arg(column));
    if (!m_hasRow)
        fail(QStringLiteral("no current row"));
    return i;
}

bool Query::isNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

QString Query::text(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_FLOAT:
        // As a Jet getter printed a double: 15 significant digits, no trailing ".0".
        return QString::number(sqlite3_column_double(m_stmt, index), 'g', 15);
    default: {
        // The file holds UTF-8: one conversion here, instead of SQLite making
        // a UTF-16 copy for us to copy again.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        const int bytes = sqlite3_column_bytes(m_stmt, index);
        return p ? QString::fromUtf8(p, bytes) : QString();
    }
    }
}

qint64 Query::toInt64(int index) const
{
    if (sqlite3_column_type(m_stmt, index) == SQLITE_TEXT) {
        const QString t = text(index).trimmed();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
        const double d = t.toDouble(&ok);
        return ok ? qint64(d) : 0;
    }
    return sqlite3_column_int64(m_stmt, index);
}

double Query::toDouble(int index) const
{
    if (sqlite3_column_type(m_stmt, index) == SQLITE_TEXT)
        return text(index).trimmed().toDouble();
    return sqlite3_column_double(m_stmt, index);
}

QVariant Query::value(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, index));
        return QVariant(QByteArray(p, sqlite3_column_bytes(m_stmt, index)));
    }
    default:
        return QVariant(text(index));
    }
}

bool Query::isNull(const QString &column) const { return isNull(indexOrThrow(column)); }
QString Query::text(const QString &column) const { return text(indexOrThrow(column)); }
int Query::toInt(const QString &column) const { return int(toInt64(indexOrThrow(column))); }
qint64 Query::toInt64(const QString &column) const { return toInt64(indexOrThrow(column)); }
double Query::toDouble(const QString &column) const { return toDouble(indexOrThrow(column)); }
QVariant Query::value(const QString &column) const { return value(indexOrThrow(column)); }

bool storedBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return false;
    case QMetaType::QString: {
        const QString t = value.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok && d != 0;
    }
    case QMetaType::QByteArray:
        return storedBool(QString::fromUtf8(value.toByteArray()));
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok && d != 0;
    }
    }
}

bool Query::toBool(const QString &column) const
{
    const int i = indexOrThrow(column);
    if (sqlite3_column_type(m_stmt, i) == SQLITE_TEXT)
        return storedBool(text(i));
    return sqlite3_column_double(m_stmt, i) != 0;
}

QDateTime Query::toDateTime(const QString &column) const
{
    const QString t = text(indexOrThrow(column)).trimmed();
    if (t.isEmpty())
        return {};
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                            "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(fmt));
        if (d.isValid())
            return d;
    }
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

QVariantMap Query::row() const
{
    if (!m_hasRow)
        fail(QStringLiteral("no current row"));
    QVariantMap r;
    for (int i = 0; i < columnCount(); ++i)
        r.insert(columnName(i), value(i));
    return r;
}

// ---------------------------------------------------------------- Database

namespace {

// Only stat() here: a descriptor of ours opened and closed on a live
// database would drop every SQLite lock this process holds on it.
bool plainFile(const QString &path, QString *error)
{
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) {
        *error = QStringLiteral("unable to open database file");
        return false;
    }
    // An empty file would silently become a new database: refuse it.
    if (fi.size() == 0) {
        *error = QStringLiteral("file is not a database");
        return false;
    }
    return true;
}

} // namespace

Database::Database()
{
    static std::atomic<quint64> counter{0};
    m_serial = ++counter;
}

Database::~Database()
{
    close();
}

bool Database::open(const QString &path, QString *error)
{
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
    m_handle = h;
    if (rc != SQLITE_OK)
        return failed(h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory"));
    m_fileName = path;
    sqlite3_busy_handler(m_handle, onBusy, nullptr);
    sqlite3_commit_hook(m_handle, onCommit, nullptr);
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
    if (!tryExec(QStringLiteral("PRAGMA synchronous=NORMAL;PRAGMA cache_size=-32768"), &err))
        return failed(err);
    m_lastError.clear();
    return true;
}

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

Database::Probe Database::probe(const QString &path, QString *error)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return Probe::Missing;
    if (fi.isFile() && fi.size() == 0)
        return Probe::Empty;
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(h, onBusy, nullptr);
        rc = sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (error)
        *error = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
    sqlite3_close_v2(h);
    switch (rc & 0xff) {
    case SQLITE_OK:
        if (error)
            error->clear();
        return Probe::Ok;
    case SQLITE_NOTADB:
        return Probe::NotADatabase;
    case SQLITE_CORRUPT:
        return Probe::Damaged;
    default:
        return Probe::Unreadable;
    }
}

void Database::forgetSchema()
{
    m_columnCache.clear();
    m_tableCache.clear();
    m_memo.clear();
}

void Database::close()
{
    m_statements.clear();   // finalize before the handle goes
    if (m_handle) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
    m_fileName.clear();
    forgetSchema();
}

QString Database::lastError() const
{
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
        if (const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &msg); rc != SQLITE_OK) {
            const QString text = msg ? QString::fromUtf8(msg) : lastError();
            sqlite3_free(msg);
            if (isLock(rc))
                throwLocked(text);
            throw DbError(text);
        }
        if (sql.contains(QLatin1String("ALTER"), Qt::CaseInsensitive)
            || sql.contains(QLatin1String("CREATE"), Qt::CaseInsensitive)
            || sql.contains(QLatin1String("DROP"), Qt::CaseInsensitive))
            forgetSchema();
        return;
    }
    Query q(*this, sql, params);
    q.exec();
}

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
    if (it != m_statements.end() && it->use_count() > 1)
        return std::make_shared<Query>(*this, sql);   // the kept one is in use: never reset it under its holder
    if (it == m_statements.end()) {
        if (m_statements.size() > 64) {
            // Forget only what nobody holds; a held statement dies with its last handle.
            for (auto old = m_statements.begin(); old != m_statements.end();)
                old = old->use_count() == 1 ? m_statements.erase(old) : std::next(old);
        }
        it = m_statements.insert(sql, std::make_shared<Query>(*this, sql));
    }
    std::shared_ptr<Query> q = *it;
    q->reset();
    q->clearBindings();
    return q;
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    Query q(*this, sql, params);
    if (!q.next() || q.columnCount() == 0)
        return {};
    return q.value(0);
}

qint64 Database::lastInsertId() const
{
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

int Database::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}

QStringList Database::tables()
{
    QStringList out;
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
    Query q(*this, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        const QString name = q.text(0);
        cols.names << name;
        cols.byLower.insert(name.toLower(), name);
    }
    static const Columns none;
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
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

// ---------------------------------------------------------------- program file

namespace {
QMutex g_programMutex;
QString g_programFile;
QAtomicInt g_programGeneration;

struct ThreadConnection {
    Database db;
    int generation = -1;
};
thread_local std::unique_ptr<ThreadConnection> t_connection;
} // namespace

void Database::setProgramFile(const QString &path)
{
    QMutexLocker lock(&g_programMutex);
    g_programFile = path;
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
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    m_db.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_savepoint.isEmpty()) {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        m_db.exec(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

} // namespace App
