#pragma once
// One ItemInfo row as the package writer reads it: columns by name without
// regard to case; a missing or NULL column reads as '' or 0.
#include <QHash>
#include <QString>
#include <QVariant>

namespace Export {

class ItemRow
{
public:
    void set(const QString &column, const QVariant &value) { m_values.insert(column.toLower(), value); }
    bool isEmpty() const { return m_values.isEmpty(); }

    QVariant value(const QString &column) const { return m_values.value(column.toLower()); }
    QString text(const QString &column) const;
    double real(const QString &column) const;
    // The stored whole number; text that is not one reads 0.
    qint64 integer(const QString &column) const;
    bool boolean(const QString &column) const;

private:
    QHash<QString, QVariant> m_values;
};

} // namespace Export
