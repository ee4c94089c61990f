#include "export/ItemRow.h"

namespace Export {

QString ItemRow::text(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

double ItemRow::real(const QString &column) const
{
    bool ok = false;
    const double d = value(column).toDouble(&ok);
    return ok ? d : 0.0;
}

qint64 ItemRow::integer(const QString &column) const
{
    const QVariant v = value(column);
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok)
        return i;
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

bool ItemRow::boolean(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        return ok && i != 0;
    }
    return integer(column) != 0;
}

} // namespace Export
