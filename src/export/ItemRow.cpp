/*
 * Keeps the column-name-to-slot maps and the values read through them. ItemColumns maps
 * lower-cased names to slots and caches string-literal lookups by address in a fixed table;
 * ItemRow reads a slot either from its own value list or straight from a query's current row. The
 * first set() copies the query row into the list and, when the column map is shared, clones it
 * before adding a column, so other rows keep their map.
 */
#include "export/ItemRow.h"

#include "app/Database.h"

namespace Export {

ItemColumns::ItemColumns(const App::Query &query)
{
    m_count = query.columnCount();
    for (int c = 0; c < m_count; ++c)
        m_byLower.insert(query.columnName(c).toLower(), c);
}

int ItemColumns::add(const QString &column)
{
    const QString key = column.toLower();
    const auto it = m_byLower.constFind(key);
    if (it != m_byLower.cend())
        return *it;
    // A literal cached as -1 (missing) may name this new column, so the whole cache is dropped.
    const int slot = m_count++;
    m_byLower.insert(key, slot);
    // A literal that was missing may be here now.
    m_literals.fill({});
    m_literalCount = 0;
    return slot;
}

int ItemColumns::slot(const QString &column) const
{
    return m_byLower.value(column.toLower(), -1);
}

int ItemColumns::slot(const char *literalColumn) const
{
    // Table full (never, with the writers' names): looked up each time.
    if (m_literalCount >= kLiterals / 2)
        return slot(QString::fromLatin1(literalColumn));
    quintptr h = (quintptr(literalColumn) >> 3) * quintptr(0x9e3779b97f4a7c15ull);
    for (int i = int(h >> (sizeof(quintptr) * 8 - 8));; i = (i + 1) % kLiterals) {
        Literal &e = m_literals[i];
        if (e.name == literalColumn)
            return e.slot;
        if (!e.name) {
            // Missing columns are cached too, as -1.
            e = {literalColumn, slot(QString::fromLatin1(literalColumn))};
            ++m_literalCount;
            return e.slot;
        }
    }
}

ItemRow::ItemRow() : m_own(std::make_shared<ItemColumns>())
{
    m_columns = m_own;
}

ItemRow::ItemRow(std::shared_ptr<const ItemColumns> columns, QVariantList values)
    : m_columns(std::move(columns)), m_values(std::move(values))
{
    m_values.resize(m_columns->count());
}

ItemRow::ItemRow(const App::Query &query, std::shared_ptr<const ItemColumns> columns)
    : m_columns(std::move(columns)), m_query(&query)
{
}

void ItemRow::set(const QString &column, const QVariant &value)
{
    if (m_query) {
        m_values.clear();
        for (int c = 0; c < m_query->columnCount(); ++c)
            m_values << m_query->value(c);
        m_query = nullptr;
    }
    // Columns another row (or a statement) reads as well are copied before one is added.
    if (!m_own || m_own.use_count() > 2) {
        m_own = std::make_shared<ItemColumns>(*m_columns);
        m_columns = m_own;
    }
    const int slot = m_own->add(column);
    if (slot >= m_values.size())
        m_values.resize(slot + 1);
    m_values[slot] = value;
}

bool ItemRow::isEmpty() const
{
    return m_columns->count() == 0;
}

QVariant ItemRow::valueAt(int slot) const
{
    if (slot < 0)
        return {};
    if (m_query)
        return m_query->value(slot);
    return m_values.value(slot);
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

// "12.7" fails as an integer and reads 12 through the double; "abc" reads 0.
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
