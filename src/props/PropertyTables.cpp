/*
 * Builds in-memory look-ups over one category's property names and values, resolves publish-page
 * property names to ids, and reads and replaces the category tables through a database connection.
 * CategorySet indexes its rows once in the constructor, so every look-up after that is a hash
 * probe or a short scan, always answering with the first row in download order. PropertyStore is
 * what fills it: load() reads rows in rowid order, and replaceNames/replaceValues write rows in
 * that same order, which keeps "first row" meaning "first downloaded". WebNameSet takes rows from
 * webNames() and falls back on fallbackPid() when a name has no row at all.
 */
#include "props/PropertyTables.h"

#include "app/Database.h"

namespace Props {

// Surrounding spaces in the name are dropped before the look-up, and any name missing from the
// table gives 0.
qint64 fallbackPid(const QString &name)
{
    static const QHash<QString, qint64> table = {
        {QStringLiteral("ISBN编号"), 1636953}, {QStringLiteral("出版时间"), 2043193},
        {QStringLiteral("出版社"), 2043191},   {QStringLiteral("页数"), 2043202},
        {QStringLiteral("作者"), 2043189},     {QStringLiteral("货号"), 1632501},
        {QStringLiteral("电视剧介质"), 20419}, {QStringLiteral("批准文号"), 1989854},
        {QStringLiteral("ISRC编号"), 1636962},
    };
    return table.value(name.trimmed(), 0);
}

namespace {

// Keeps only the first index seen for a key, so a later duplicate never overwrites it; this is
// what makes every single-row look-up return the earliest row.
template <typename Key>
void addFirst(QHash<Key, int> &hash, const Key &key, int index)
{
    if (!hash.contains(key))
        hash.insert(key, index);
}

} // namespace

// Builds all the indexes in one pass over names and then one over values; the index lists keep
// ascending row order because rows are appended in loop order.
CategorySet::CategorySet(qint64 cid, QList<PropName> names, QList<PropValue> values)
    : m_cid(cid), m_names(std::move(names)), m_values(std::move(values))
{
    for (int i = 0; i < m_names.size(); ++i) {
        const PropName &n = m_names[i];
        // Every name row goes into the prop_name and pid indexes, but only rows with is_key_prop
        // set go into the key index.
        addFirst(m_nameByProp, n.prop_name, i);
        if (n.is_key_prop)
            addFirst(m_keyNameByProp, n.prop_name, i);
        addFirst(m_nameByPid, n.pid, i);
    }
    for (int i = 0; i < m_values.size(); ++i) {
        const PropValue &v = m_values[i];
        // operator[] creates the inner hash for a new prop_name, so each property with any value
        // has its own vname and alias maps.
        addFirst(m_valueByPropVname[v.prop_name], v.vname, i);
        addFirst(m_valueByPropAlias[v.prop_name], v.vname_alias, i);
        // All rows with this vname are kept, not just the first, so uniqueValue() can tell one
        // match from several.
        m_valuesByVname[v.vname].append(i);
        m_valuesByPid[v.pid].append(i);
    }
}

const PropName *CategorySet::nameRow(const QString &propName) const
{
    const auto it = m_nameByProp.constFind(propName);
    return it == m_nameByProp.constEnd() ? nullptr : &m_names[*it];
}

const PropName *CategorySet::keyNameRow(const QString &propName) const
{
    const auto it = m_keyNameByProp.constFind(propName);
    return it == m_keyNameByProp.constEnd() ? nullptr : &m_names[*it];
}

// A linear scan, because no index is keyed by parent pid and vid; it returns the first row in
// download order where all three fields match.
const PropName *CategorySet::childNameRow(const QString &propName, qint64 parentPid, qint64 parentVid) const
{
    for (const PropName &n : m_names)
        if (n.prop_name == propName && n.parent_pid == parentPid && n.parent_vid == parentVid)
            return &n;
    return nullptr;
}

const PropName *CategorySet::nameOfPid(qint64 pid) const
{
    const auto it = m_nameByPid.constFind(pid);
    return it == m_nameByPid.constEnd() ? nullptr : &m_names[*it];
}

const PropValue *CategorySet::valueByName(const QString &propName, const QString &vname) const
{
    const auto byProp = m_valueByPropVname.constFind(propName);
    if (byProp == m_valueByPropVname.constEnd())
        return nullptr;
    const auto it = byProp->constFind(vname);
    return it == byProp->constEnd() ? nullptr : &m_values[*it];
}

const PropValue *CategorySet::valueByAlias(const QString &propName, const QString &alias) const
{
    const auto byProp = m_valueByPropAlias.constFind(propName);
    if (byProp == m_valueByPropAlias.constEnd())
        return nullptr;
    const auto it = byProp->constFind(alias);
    return it == byProp->constEnd() ? nullptr : &m_values[*it];
}

// Example: if "红色" is a value of two different properties in the category, the list has size 2 and
// the result is null.
const PropValue *CategorySet::uniqueValue(const QString &vname) const
{
    const auto it = m_valuesByVname.constFind(vname);
    return it != m_valuesByVname.constEnd() && it->size() == 1 ? &m_values[it->first()] : nullptr;
}

const PropValue *CategorySet::valueOfPidByAlias(qint64 pid, const QString &alias) const
{
    // value() gives an empty list for an unknown pid, so the loop does not run and the result is
    // null.
    for (int i : m_valuesByPid.value(pid))
        if (m_values[i].vname_alias == alias)
            return &m_values[i];
    return nullptr;
}

const PropValue *CategorySet::valueOfPidByName(qint64 pid, const QString &vname) const
{
    for (int i : m_valuesByPid.value(pid))
        if (m_values[i].vname == vname)
            return &m_values[i];
    return nullptr;
}

// Null when the pid has no value rows; otherwise the earliest downloaded value of that property.
const PropValue *CategorySet::firstValueOfPid(qint64 pid) const
{
    const auto it = m_valuesByPid.constFind(pid);
    return it == m_valuesByPid.constEnd() || it->isEmpty() ? nullptr : &m_values[it->first()];
}

QList<qint64> CategorySet::vidsOfPid(qint64 pid) const
{
    QList<qint64> vids;
    for (int i : m_valuesByPid.value(pid))
        vids.append(m_values[i].vid);
    return vids;
}

// Scans every value in download order and stops at the first row whose prop_name contains
// propPart; the vname test is either a case-insensitive substring match or an exact,
// case-sensitive equality.
const PropValue *CategorySet::valueLike(const QString &propPart, const QString &vname, bool vnameAsPart) const
{
    // LIKE '%...%': ASCII letters without case, as the tables were searched before.
    for (const PropValue &v : m_values) {
        if (!v.prop_name.contains(propPart, Qt::CaseInsensitive))
            continue;
        if (vnameAsPart ? v.vname.contains(vname, Qt::CaseInsensitive) : v.vname == vname)
            return &v;
    }
    return nullptr;
}

WebNameSet::WebNameSet(QList<WebName> names) : m_names(std::move(names))
{
    for (int i = 0; i < m_names.size(); ++i)
        m_byName[m_names[i].pname].append(i);
}

// Example: with properties "20000:1;1234:5678", a name whose category row has pcid 5678 matches
// because ":5678" occurs in the text. Without a category row the first row of any category wins,
// and failing that the fixed table.
qint64 WebNameSet::pidFor(qint64 cid, const QString &name, const QString &properties) const
{
    const QList<int> rows = m_byName.value(name);
    const WebName *first = nullptr;
    for (int i : rows)
        if (m_names[i].cid == cid) {
            first = &m_names[i];
            break;
        }
    // A first category row with no parent value is a plain property, and its pid is taken
    // directly.
    if (first && first->pcid <= 0)
        return first->pid;
    if (first) {
        for (int i : rows) {
            const WebName &n = m_names[i];
            if (n.cid == cid && properties.contains(u':' + QString::number(n.pcid)))
                return n.pid;
        }
    }
    // This is reached when no category row exists, or when none of the category's child rows has a
    // parent value in the list.
    if (!rows.isEmpty())
        return m_names[rows.first()].pid;
    return fallbackPid(name);
}

// ---------------------------------------------------------------------------

PropertyStore::PropertyStore(App::Database &db) : m_db(db) {}

bool PropertyStore::isDownloaded(qint64 cid)
{
    // scalar() returns an invalid QVariant when no row matches, so a missing category reads as
    // false.
    return m_db.scalar(QStringLiteral("select 1 from property2013_category where cid=? limit 1"), {cid}).isValid();
}

void PropertyStore::markDownloaded(qint64 cid, const QDateTime &now)
{
    // The check and the insert share one transaction, so the first download time is kept and a
    // second call adds no duplicate row.
    App::Transaction t(m_db);
    if (!isDownloaded(cid))
        m_db.exec(QStringLiteral("insert into property2013_category (cid, downloadDateTime) values (?, ?)"), {cid, now});
    t.commit();
}

QDateTime PropertyStore::downloadTime(qint64 cid)
{
    App::Query q(m_db, QStringLiteral("select downloadDateTime from property2013_category where cid=? limit 1"), {cid});
    // An invalid QDateTime means the category was never marked as downloaded.
    return q.next() ? q.toDateTime(QStringLiteral("downloadDateTime")) : QDateTime();
}

namespace {

// Deletes the category's rows of `table`, then appends `rows` through one
// prepared insert, all in one transaction. False when `onRow` stopped it.
template <typename Row, typename Bind>
bool replaceRows(App::Database &db, const QString &table, qint64 cid, const QString &insert, const QList<Row> &rows,
                 Bind bind, const std::function<bool()> &onRow)
{
    App::Transaction t(db);
    // The old rows are deleted inside the same transaction as the inserts. If onRow stops the
    // loop, the commit still happens, so the delete and the rows written so far are both kept.
    db.exec(QStringLiteral("delete from %1 where cid=?").arg(table), {cid});
    App::Query ins(db, insert);
    bool complete = true;
    for (const Row &row : rows) {
        // The prepared insert is reset before each row, and cid is bound first because it is the
        // first placeholder in both insert statements.
        ins.reset();
        ins.bind(cid);
        bind(ins, row);
        ins.exec();
        // onRow runs only after a row has been written, so the row during which it returns false
        // is already stored.
        if (onRow && !onRow()) {
            complete = false;
            break;
        }
    }
    t.commit();
    return complete;
}

} // namespace

bool PropertyStore::replaceNames(qint64 cid, const QList<PropName> &names, const std::function<bool()> &onRow)
{
    return replaceRows(
        m_db, QStringLiteral("property2013_prop_name"), cid,
        QStringLiteral("insert into property2013_prop_name (cid, prop_name, pid, sort_order, parent_pid, parent_vid,"
                       " is_color_prop, is_enum_prop, is_input_prop, is_item_prop, is_key_prop, is_sale_prop, multi,"
                       " must, child_template, status) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        names,
        [](App::Query &q, const PropName &n) {
            // The bind order must follow the column list after cid: fifteen fields, giving sixteen
            // placeholders with cid.
            q.bind(n.prop_name).bind(n.pid).bind(n.sort_order).bind(n.parent_pid).bind(n.parent_vid)
                .bind(n.is_color_prop).bind(n.is_enum_prop).bind(n.is_input_prop).bind(n.is_item_prop)
                .bind(n.is_key_prop).bind(n.is_sale_prop).bind(n.multi).bind(n.must).bind(n.child_template)
                .bind(n.status);
        },
        onRow);
}

bool PropertyStore::replaceValues(qint64 cid, const QList<PropValue> &values, const std::function<bool()> &onRow)
{
    return replaceRows(
        m_db, QStringLiteral("property2013_prop_value"), cid,
        QStringLiteral("insert into property2013_prop_value (cid, vname, vname_alias, prop_name, pid, sort_order, vid)"
                       " values (?,?,?,?,?,?,?)"),
        values,
        [](App::Query &q, const PropValue &v) {
            // The six fields follow cid in the column order, giving seven placeholders.
            q.bind(v.vname).bind(v.vname_alias).bind(v.prop_name).bind(v.pid).bind(v.sort_order).bind(v.vid);
        },
        onRow);
}

namespace {

// Reads the query to its end; cid comes from each row, unlike names in load(), which take the
// argument.
QList<PropValue> readValues(App::Query &q)
{
    QList<PropValue> values;
    while (q.next()) {
        PropValue v;
        v.cid = q.toInt64(QStringLiteral("cid"));
        v.vname = q.text(QStringLiteral("vname"));
        v.vname_alias = q.text(QStringLiteral("vname_alias"));
        v.prop_name = q.text(QStringLiteral("prop_name"));
        v.pid = q.toInt64(QStringLiteral("pid"));
        v.sort_order = q.toInt64(QStringLiteral("sort_order"));
        v.vid = q.toInt64(QStringLiteral("vid"));
        values.append(v);
    }
    return values;
}

} // namespace

CategorySet PropertyStore::load(qint64 cid)
{
    // rowid order is the order in which the download appended the rows.
    QList<PropName> names;
    // rowid order keeps download order, and CategorySet's first-row rule depends on that order.
    App::Query n(m_db, QStringLiteral("select * from property2013_prop_name where cid=? order by rowid"), {cid});
    while (n.next()) {
        PropName r;
        r.cid = cid;
        r.prop_name = n.text(QStringLiteral("prop_name"));
        r.pid = n.toInt64(QStringLiteral("pid"));
        r.sort_order = n.toInt64(QStringLiteral("sort_order"));
        r.parent_pid = n.toInt64(QStringLiteral("parent_pid"));
        r.parent_vid = n.toInt64(QStringLiteral("parent_vid"));
        r.is_color_prop = n.toBool(QStringLiteral("is_color_prop"));
        r.is_enum_prop = n.toBool(QStringLiteral("is_enum_prop"));
        r.is_input_prop = n.toBool(QStringLiteral("is_input_prop"));
        r.is_item_prop = n.toBool(QStringLiteral("is_item_prop"));
        r.is_key_prop = n.toBool(QStringLiteral("is_key_prop"));
        r.is_sale_prop = n.toBool(QStringLiteral("is_sale_prop"));
        r.multi = n.toBool(QStringLiteral("multi"));
        r.must = n.toBool(QStringLiteral("must"));
        r.child_template = n.text(QStringLiteral("child_template"));
        r.status = n.text(QStringLiteral("status"));
        names.append(r);
    }
    App::Query v(m_db, QStringLiteral("select * from property2013_prop_value where cid=? order by rowid"), {cid});
    return CategorySet(cid, std::move(names), readValues(v));
}

QList<PropValue> PropertyStore::brandValues(qint64 cid)
{
    // The bound values follow the placeholder order: pid first, then cid.
    App::Query v(m_db, QStringLiteral("select * from property2013_prop_value where pid=? and cid=? order by rowid"),
                 {kBrandPid, cid});
    return readValues(v);
}

WebNameSet PropertyStore::webNames(int shopType)
{
    QList<WebName> names;
    // rowid order decides which row pidFor treats as first within a category and across
    // categories.
    App::Query q(m_db, QStringLiteral("select cid, pid, pname, pcid from property_name_web where shoptype=? order by rowid"),
                 {shopType});
    while (q.next())
        names.append({q.toInt64(QStringLiteral("cid")), q.toInt64(QStringLiteral("pid")), q.text(QStringLiteral("pname")),
                      q.toInt64(QStringLiteral("pcid"))});
    return WebNameSet(std::move(names));
}

} // namespace Props
