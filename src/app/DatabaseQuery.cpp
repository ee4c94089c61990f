// Prepared statements: binding, stepping and reading columns.
#include "app/Database.h"
#include "app/DatabaseInternal.h"
#include "app/Utf8Text.h"

#include <QDateTime>
#include <QStringEncoder>
#include <sqlite3.h>
#include <utility>

namespace App {

using namespace DbInternal;

// Only the first statement in sql is prepared, and any text after it is not run. Column names are
// lowered once here, so each later by-name read is a single hash lookup.
Query::Query(Database &db, const QString &sql)
    : m_db(&db)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("database is not open"));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is read before finalizing. Finalizing a
        // null statement does nothing.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DbError(msg);
    }
    // SQL made only of blanks or comments prepares with SQLITE_OK but yields no statement.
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

// The moved-from query holds no statement, so its destructor finalizes nothing. The kept text
// buffers move along with the statement that reads them.
Query::Query(Query &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_texts(std::move(other.m_texts))
    , m_columns(std::move(other.m_columns))
    , m_nextParam(other.m_nextParam)
    , m_hasRow(other.m_hasRow)
    , m_done(other.m_done)
{
}

Query &Query::operator=(Query &&other) noexcept
{
    if (this != &other) {
        // This query's own statement is finalized before it takes over the other one's, or it
        // would never be finalized.
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_texts = std::move(other.m_texts);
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

void Query::checkParameter(int index) const
{
    // Parameters count from 1. With two `?` in the statement, both index 0 and index 3 throw.
    if (index < 1 || index > sqlite3_bind_parameter_count(m_stmt))
        fail(QStringLiteral("parameter %1 out of range").arg(index));
}

Query &Query::bindTextAt(int index, QStringView text)
{
    checkParameter(index);
    int rc = SQLITE_OK;
    // A literal lives as long as the program, so SQLite may keep its pointer. Length 0 makes the
    // value '' rather than NULL.
    if (text.isEmpty()) {
        rc = sqlite3_bind_text64(m_stmt, index, "", 0, SQLITE_STATIC, SQLITE_UTF8);
    } else {
        // UTF-8 is the file's encoding; binding it saves SQLite a conversion.
        // Made in this parameter's own buffer, which SQLite reads in place.
        if (m_texts.size() < index)
            m_texts.resize(index);
        // Each parameter has its own buffer, so rebinding parameter 2 rewrites only the bytes that
        // SQLite reads for parameter 2.
        QByteArray &utf8 = m_texts[index - 1];
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        // requiredSpace gives an upper bound, and the buffer is then cut back to the bytes
        // actually written.
        utf8.resize(encoder.requiredSpace(text.size()));
        const char *end = encoder.appendToBuffer(utf8.data(), text);
        utf8.truncate(end - utf8.constData());
        // A lone surrogate: stored as toUtf8() writes it ("?"), not as U+FFFD.
        if (encoder.hasError())
            utf8 = text.toUtf8();
        rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                                 SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(m_db->handle())));
    return *this;
}

Query &Query::bindAt(int index, const QVariant &v)
{
    checkParameter(index);
    // Text is sent to bindTextAt before the null check below, so a QString variant binds as text
    // through that parameter's kept buffer. Every other type is either bound as a number or copied
    // by SQLite (SQLITE_TRANSIENT).
    if (v.typeId() == QMetaType::QString)
        return bindTextAt(index, *static_cast<const QString *>(v.constData()));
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
        // Any other type is stored as its QString form, in UTF-8.
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(m_db->handle())));
    return *this;
}

Query &Query::bind(const QVariant &value)
{
    // m_nextParam advances before bindAt runs, so a bind that throws still uses up its position.
    bindAt(m_nextParam++, value);
    return *this;
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    const QByteArray n = name.toUtf8();
    // The name is first looked up as given (":id", "@id" or "$id"). A bare name such as "id" is
    // then retried as ":id". An empty name, or one found in neither form, throws.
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
    // Positions continue from m_nextParam, so after bind(a) a call to bindAll({b, c}) fills
    // parameters 2 and 3.
    for (const QVariant &v : values)
        bind(v);
    return *this;
}

bool Query::next()
{
    // After the last row or a failure the query stays done. next() then returns false without
    // stepping, until reset().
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
        // The message is taken before sqlite3_reset. A lock error goes to throwLocked, which
        // counts the time-out, makes later waits give up inside a job scope, and throws
        // DbLockedError. Any other error becomes a plain DbError.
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
    // Steps to the end. Any rows the statement returns are stepped over and dropped.
    while (next()) {
    }
}

void Query::reset()
{
    // Bindings survive, so a rerun uses the same values unless they are rebound. With m_nextParam
    // back at 1, bind(v) starts again from the first `?`.
    sqlite3_reset(m_stmt);
    m_hasRow = false;
    m_done = false;
    m_nextParam = 1;
}

void Query::clearBindings()
{
    // This also restarts positional binding. The kept text buffers stay allocated for reuse.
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
    // A missing column throws even when there is no current row. The index-based readers below
    // check neither the column nor the row.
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
        return p ? fromStoredUtf8(QByteArrayView(p, bytes)) : QString();
    }
    }
}

qint64 Query::toInt64(int index) const
{
    // Text is parsed by Qt rather than by SQLite's own conversion. " 12" gives 12. "12.7" fails as
    // an integer, is read as a double and truncates to 12. "abc" gives 0.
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
    // Text that Qt cannot parse as a number reads as 0.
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
    // SQLITE_TEXT goes through text(), so it is decoded exactly as text() reads it.
    default:
        return QVariant(text(index));
    }
}

bool Query::isNull(const QString &column) const { return isNull(indexOrThrow(column)); }
QString Query::text(const QString &column) const { return text(indexOrThrow(column)); }
// The 64-bit value is narrowed to int.
int Query::toInt(const QString &column) const { return int(toInt64(indexOrThrow(column))); }
qint64 Query::toInt64(const QString &column) const { return toInt64(indexOrThrow(column)); }
double Query::toDouble(const QString &column) const { return toDouble(indexOrThrow(column)); }
QVariant Query::value(const QString &column) const { return value(indexOrThrow(column)); }

bool storedBool(const QVariant &value)
{
    // "1", "-1" and "0.5" parse to nonzero doubles and give true. "TRUE " trims to "TRUE" and
    // matches. "yes" does not parse and gives false. QVariant(true) reaches the default branch and
    // converts to 1.0, which gives true.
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
        // The bytes are decoded as UTF-8 and then judged as text.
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
    // Non-text columns are compared as doubles, so NULL reads as 0 and gives false, while an
    // integer 2 gives true.
    if (sqlite3_column_type(m_stmt, i) == SQLITE_TEXT)
        return storedBool(text(i));
    return sqlite3_column_double(m_stmt, i) != 0;
}

QDateTime Query::toDateTime(const QString &column) const
{
    const QString t = text(indexOrThrow(column)).trimmed();
    if (t.isEmpty())
        return {};
    // The formats are tried in order and the first valid parse wins. The date-only form yields
    // midnight of that day.
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                            "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(fmt));
        if (d.isValid())
            return d;
    }
    // The last attempt is Qt's ISO parser with milliseconds. When that also fails, the result is
    // an invalid QDateTime.
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

QVariantMap Query::row() const
{
    if (!m_hasRow)
        fail(QStringLiteral("no current row"));
    QVariantMap r;
    // Keys are the names as the statement spells them. Where two columns share a name, the later
    // value replaces the earlier one in the map, whereas columnIndex() keeps the first.
    for (int i = 0; i < columnCount(); ++i)
        r.insert(columnName(i), value(i));
    return r;
}

} // namespace App
