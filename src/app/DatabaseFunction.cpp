// Functions of ours inside SQL statements: a batch edit hands SQLite the rule
// and lets one UPDATE rewrite many rows without the texts leaving the file.
#include "app/Database.h"

#include <sqlite3.h>

namespace App {

bool SqlArgs::isNull(int index) const
{
    return sqlite3_value_type(m_values[index]) == SQLITE_NULL;
}

bool SqlArgs::isText(int index) const
{
    return sqlite3_value_type(m_values[index]) == SQLITE_TEXT;
}

QByteArrayView SqlArgs::utf8(int index) const
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 form SQLite has
    // just produced. A NULL value gives a null pointer, and so an empty view.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(m_values[index]));
    return p ? QByteArrayView(p, sqlite3_value_bytes(m_values[index])) : QByteArrayView();
}

qint64 SqlArgs::toInt64(int index) const
{
    return sqlite3_value_int64(m_values[index]);
}

QVariant SqlArgs::value(int index) const
{
    sqlite3_value *v = m_values[index];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
        return QVariant(QByteArray(p, sqlite3_value_bytes(v)));
    }
    // SQLITE_TEXT lands here and is decoded from UTF-8 into a QString copy.
    default: {
        const QByteArrayView t = utf8(index);
        return QVariant(QString::fromUtf8(t));
    }
    }
}

void SqlResult::setInt(qint64 value)
{
    sqlite3_result_int64(m_context, value);
}

void SqlResult::setUtf8(QByteArrayView text)
{
    // A view with no data is replaced by "" so that an empty result is '' and not NULL.
    // SQLITE_TRANSIENT makes SQLite copy the bytes before this returns.
    sqlite3_result_text64(m_context, text.data() ? text.data() : "", sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

void SqlResult::setUtf8Kept(QByteArrayView text)
{
    sqlite3_result_text64(m_context, text.data() ? text.data() : "", sqlite3_uint64(text.size()), SQLITE_STATIC,
                          SQLITE_UTF8);
}

void SqlResult::setNull()
{
    sqlite3_result_null(m_context);
}

namespace {

// SQLite calls this for every function defined here. Its user data is the SqlFunction copy made by
// defineFunction. Any exception becomes the statement's error, and the length -1 lets SQLite
// measure the message up to its terminating zero.
void call(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const auto *f = static_cast<const SqlFunction *>(sqlite3_user_data(context));
    SqlResult result(context);
    try {
        (*f)(SqlArgs(argc, argv), result);
    } catch (const DbError &e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "function failed", -1);
    }
}

// SQLite calls this when it drops the function, whether on redefinition, removeFunction or close,
// and this frees the copy that defineFunction allocated.
void destroy(void *p)
{
    delete static_cast<SqlFunction *>(p);
}

} // namespace

void Database::defineFunction(const QString &name, int args, const SqlFunction &function)
{
    if (!m_handle)
        throw DbError(QStringLiteral("database is not open"));
    // The copy lives on the heap and from here on belongs to SQLite, which frees it through
    // destroy.
    auto *f = new SqlFunction(function);
    const int rc = sqlite3_create_function_v2(m_handle, name.toUtf8().constData(), args, SQLITE_UTF8, f, call, nullptr,
                                              nullptr, destroy);   // on failure SQLite has already destroyed f
    if (rc != SQLITE_OK)
        throw DbError(lastError());
}

void Database::removeFunction(const QString &name, int args)
{
    // Registering the name and argument count with no callbacks deletes the function, and SQLite
    // then frees the earlier copy through destroy.
    if (m_handle)
        sqlite3_create_function_v2(m_handle, name.toUtf8().constData(), args, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
}

} // namespace App
