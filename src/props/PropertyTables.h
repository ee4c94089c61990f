#pragma once
// The category property tables: one category's property set as the marketplace
// gave it (names and values in download order) and the look-ups the property
// update asks of it, plus the store that reads and replaces those rows.
//
//   Props::PropertyStore store(App::db());
//   if (!store.isDownloaded(cid)) { store.replace(cid, parsed, stop); store.markDownloaded(cid); }
//   const Props::CategorySet set = store.load(cid);
//   const Props::PropValue *v = set.valueByName(QStringLiteral("品牌"), QStringLiteral("Nike"));
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace App {
class Database;
}

namespace Props {

// Ids the property code compares against.
inline constexpr qint64 kBrandPid = 20000;
inline constexpr qint64 kInputVid = 2147483647;   // the seller types the value
inline constexpr qint64 kIsbnPid = 1636953;
inline constexpr qint64 kNeverAutoFillPid = 13021751;
inline constexpr qint64 kOldSalePid = 1626984;     // rewritten to kColourPid in kSaleRemapCid
inline constexpr qint64 kColourPid = 1627207;
inline constexpr qint64 kSaleRemapCid = 50011894;
inline constexpr qint64 kBookCids[] = {50002834, 50004889};
inline constexpr qint64 kRetailPricePid = 8021;    // 建议零售价, publish-page route
inline constexpr int kFirstCustomVid = 1001;       // custom sales values: -1001, -1002, ...

// Property id of a name on the publish-page route when the tables lack it; 0 when unknown.
qint64 fallbackPid(const QString &name);

struct PropName {
    qint64 cid = 0;
    QString prop_name;
    qint64 pid = 0;
    qint64 sort_order = 0;
    qint64 parent_pid = 0;
    qint64 parent_vid = 0;
    bool is_color_prop = false;
    bool is_enum_prop = false;
    bool is_input_prop = false;
    bool is_item_prop = false;
    bool is_key_prop = false;
    bool is_sale_prop = false;
    bool multi = false;
    bool must = false;
    QString child_template;
    QString status;
    bool operator==(const PropName &) const = default;
};

struct PropValue {
    qint64 cid = 0;
    QString vname;
    QString vname_alias;
    QString prop_name;
    qint64 pid = 0;
    qint64 sort_order = 0;
    qint64 vid = 0;
    bool operator==(const PropValue &) const = default;
};

// One category's property set in download order, with hashed look-ups so that
// matching an item costs no query. Every look-up returns the first row in
// download order, or null.
class CategorySet {
public:
    CategorySet() = default;
    CategorySet(qint64 cid, QList<PropName> names, QList<PropValue> values);

    qint64 cid() const { return m_cid; }
    const QList<PropName> &names() const { return m_names; }
    const QList<PropValue> &values() const { return m_values; }
    bool isEmpty() const { return m_names.isEmpty() && m_values.isEmpty(); }

    const PropName *nameRow(const QString &propName) const;
    const PropName *keyNameRow(const QString &propName) const;   // is_key_prop set
    const PropName *childNameRow(const QString &propName, qint64 parentPid, qint64 parentVid) const;
    const PropName *nameOfPid(qint64 pid) const;

    const PropValue *valueByName(const QString &propName, const QString &vname) const;
    const PropValue *valueByAlias(const QString &propName, const QString &alias) const;
    // The only row with this vname in the category; null when none or several.
    const PropValue *uniqueValue(const QString &vname) const;
    const PropValue *valueOfPidByAlias(qint64 pid, const QString &alias) const;
    const PropValue *valueOfPidByName(qint64 pid, const QString &vname) const;
    const PropValue *firstValueOfPid(qint64 pid) const;
    // Value ids of a property in download order.
    QList<qint64> vidsOfPid(qint64 pid) const;
    // prop_name holding `propPart` (and vname equal to / holding `vnamePart`).
    const PropValue *valueLike(const QString &propPart, const QString &vname, bool vnameAsPart) const;

private:
    qint64 m_cid = 0;
    QList<PropName> m_names;
    QList<PropValue> m_values;
    QHash<QString, int> m_nameByProp;          // first row per prop_name
    QHash<QString, int> m_keyNameByProp;
    QHash<qint64, int> m_nameByPid;
    QHash<QString, QHash<QString, int>> m_valueByPropVname;   // prop_name -> vname -> first row
    QHash<QString, QHash<QString, int>> m_valueByPropAlias;
    QHash<QString, QList<int>> m_valuesByVname;
    QHash<qint64, QList<int>> m_valuesByPid;
};

// One row of property_name_web: a property read from a marketplace's publish form.
struct WebName {
    qint64 cid = 0;
    qint64 pid = 0;
    QString pname;
    qint64 pcid = 0;   // the parent value that opens a child property; 0 otherwise
};

// The publish-page property names of one target marketplace, for the id of a name.
class WebNameSet {
public:
    WebNameSet() = default;
    explicit WebNameSet(QList<WebName> names);
    // The name's property id for an item of category `cid` whose property
    // list so far is `properties`: the category's row (for a child property the
    // one whose parent value is already in the list), else any category's,
    // else the fixed table; 0 when none.
    qint64 pidFor(qint64 cid, const QString &name, const QString &properties) const;

private:
    QList<WebName> m_names;
    QHash<QString, QList<int>> m_byName;
};

// Reads and writes the category property set tables on one connection.
// Every statement is prepared once and bound; nothing builds SQL from values.
class PropertyStore {
public:
    explicit PropertyStore(App::Database &db);

    // A row in property2013_category. Throws DbError when the table is missing.
    bool isDownloaded(qint64 cid);
    // Appends the category row with `now` unless it exists (the first time stays).
    void markDownloaded(qint64 cid, const QDateTime &now = QDateTime::currentDateTime());
    QDateTime downloadTime(qint64 cid);

    // Replaces the category's names (then values) in one transaction each.
    // `onRow` runs after every stored row and returns false to stop: rows
    // stored so far stay. Returns false when stopped.
    bool replaceNames(qint64 cid, const QList<PropName> &names, const std::function<bool()> &onRow = {});
    bool replaceValues(qint64 cid, const QList<PropValue> &values, const std::function<bool()> &onRow = {});

    // Every name and value row of the category in download order.
    CategorySet load(qint64 cid);
    // Brand values of a category (pid 20000) in download order.
    QList<PropValue> brandValues(qint64 cid);
    // Every publish-page property name of a target marketplace (0 Taobao, 1 Alibaba).
    WebNameSet webNames(int shopType);

private:
    App::Database &m_db;
};

} // namespace Props
