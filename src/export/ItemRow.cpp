#include "export/ItemRow.h"

#include "app/Database.h"

namespace Export {

QVariant ItemRow::value(const char *column) const
{
    thread_local QHash<const char *, QString> keys;
    auto it = keys.constFind(column);
    if (it == keys.cend())
        it = keys.insert(column, QString::fromLatin1(column).toLower());
    return m_values.value(*it);
}

QString ItemRow::textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

double ItemRow::realOf(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

qint64 ItemRow::integerOf(const QVariant &v)
{
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok)
        return i;
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

bool ItemRow::booleanOf(const QVariant &v)
{
    return App::storedBool(v);
}

} // namespace Export
