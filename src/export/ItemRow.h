#pragma once
// One ItemInfo row as the package writers read it: columns by name without
// regard to case; a missing or NULL column reads as '' or 0. A row is either
// built value by value (set()) or read in place from a statement's current
// row, converting only the columns a writer asks for.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>

namespace App {
class Query;
}

namespace Export {

// Where each column sits in a row. The writers name columns by string
// literals, 63 reads per row: each literal is looked up once and then found
// by its address. Used by one thread at a time (the lookups are cached).
class ItemColumns
{
public:
    ItemColumns() = default;
    // The columns of a statement's rows (a later column of the same name wins).
    explicit ItemColumns(const App::Query &query);

    // Slots are 0 .. count() - 1.
    int count() const { return m_count; }
    // The slot of a column, added at the end when it is new.
    int add(const QString &column);
    // -1 when there is no such column.
    int slot(const QString &column) const;
    int slot(const char *literalColumn) const;

private:
    QHash<QString, int> m_byLower;
    int m_count = 0;
    // Literal address -> slot, open addressing: cheaper than a QHash for the
    // hundred or so names the writers use.
    struct Literal {
        const char *name = nullptr;
        int slot = -1;
    };
    static constexpr int kLiterals = 256;
    mutable std::array<Literal, kLiterals> m_literals{};
    mutable int m_literalCount = 0;
};

class ItemRow
{
public:
    ItemRow();
    // Rows of the same columns, one value per slot of `columns`.
    ItemRow(std::shared_ptr<const ItemColumns> columns, QVariantList values);
    // The current row of `query`, read when asked for: valid while the query
    // stays on that row. `columns` made from the same query.
    ItemRow(const App::Query &query, std::shared_ptr<const ItemColumns> columns);

    void set(const QString &column, const QVariant &value);
    bool isEmpty() const;

    QVariant value(const QString &column) const { return valueAt(m_columns->slot(column)); }
    // Only pass string literals here: they are remembered by address.
    QVariant value(const char *literalColumn) const { return valueAt(m_columns->slot(literalColumn)); }

    template<typename Name> QString text(const Name &column) const { return textOf(value(column)); }
    template<typename Name> double real(const Name &column) const { return realOf(value(column)); }
    // The stored whole number; text that is not one reads 0.
    template<typename Name> qint64 integer(const Name &column) const { return integerOf(value(column)); }
    template<typename Name> bool boolean(const Name &column) const { return booleanOf(value(column)); }

private:
    QVariant valueAt(int slot) const;
    static QString textOf(const QVariant &v);
    static double realOf(const QVariant &v);
    static qint64 integerOf(const QVariant &v);
    static bool booleanOf(const QVariant &v);

    std::shared_ptr<const ItemColumns> m_columns;
    std::shared_ptr<ItemColumns> m_own; // the same, when made by set() and not shared
    QVariantList m_values;
    const App::Query *m_query = nullptr;
};

} // namespace Export
