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
    // For callers that lower-case a result set's column names once.
    void setLowerCase(const QString &lowerColumn, const QVariant &value) { m_values.insert(lowerColumn, value); }
    bool isEmpty() const { return m_values.isEmpty(); }

    QVariant value(const QString &column) const { return m_values.value(column.toLower()); }
    // The package writer reads 63 columns per row: a column named by a string
    // literal is lower-cased once per thread (cached by the literal's address,
    // so only pass literals here), not on every read.
    QVariant value(const char *literalColumn) const;

    template<typename Name> QString text(const Name &column) const { return textOf(value(column)); }
    template<typename Name> double real(const Name &column) const { return realOf(value(column)); }
    // The stored whole number; text that is not one reads 0.
    template<typename Name> qint64 integer(const Name &column) const { return integerOf(value(column)); }
    template<typename Name> bool boolean(const Name &column) const { return booleanOf(value(column)); }

private:
    static QString textOf(const QVariant &v);
    static double realOf(const QVariant &v);
    static qint64 integerOf(const QVariant &v);
    static bool booleanOf(const QVariant &v);

    QHash<QString, QVariant> m_values;
};

} // namespace Export
