/*
 * Turns an item row's "name=value;..." property text into id form for one category, using a
 * CategorySet as the dictionary. updateItemProperties sends each entry through the book rule or
 * generalMatch and collects pairs and typed inputs in Lists. It can fill required properties,
 * appends cascade pairs read from the story column, and then remaps sales-property and custom
 * value ids across the SKU columns together. The two web variants do a smaller job from name and
 * value look-up sets. Every variant returns only columns whose new text differs from the row.
 */
#include "props/PropUpdate.h"

#include "app/SkuText.h"
#include "web/TextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace Props {

namespace {

// Placeholder typed into an input property when no value is given, both for blank entries and for
// auto-filled required properties.
const QString kSeeDescription = QStringLiteral("详见描述");

QString col(const QVariantMap &row, const char *name)
{
    // A missing column reads as empty text, so callers compare and split it without null checks.
    return row.value(QLatin1String(name)).toString();
}

struct Entry {
    QString name;
    QString value;
};

// "颜色=红; 尺码 ;=x" gives {颜色, 红} and {尺码, ""}, while "=x" has an empty name and is dropped. Only the
// first '=' splits, and duplicate names stay as separate entries in order.
QList<Entry> splitEntries(const QString &propertiesStr)
{
    QList<Entry> entries;
    for (const QString &part : propertiesStr.split(u';')) {
        const qsizetype eq = part.indexOf(u'=');
        Entry e;
        e.name = (eq < 0 ? part : part.left(eq)).trimmed();
        e.value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        if (!e.name.isEmpty())
            entries.append(e);
    }
    return entries;
}

// Returns the first entry with exactly that name. The pointer points into the caller's list and is
// valid only while that list lives.
const Entry *findEntry(const QList<Entry> &entries, const QString &name)
{
    for (const Entry &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// The property list P and the input lists I/V of one item.
class Lists {
public:
    // Holds a reference to the entries, not a copy, so a Lists must not outlive them; addInput
    // reads them for the brand suffix.
    explicit Lists(const QList<Entry> &entries) : m_entries(entries) {}

    // Pairs keep insertion order and may repeat a pid; m_pids only serves hasPid.
    void add(qint64 pid, qint64 vid)
    {
        m_pairs.append({pid, vid});
        m_pids.insert(pid);
    }
    bool hasPid(qint64 pid) const { return m_pids.contains(pid); }
    bool hasInput(qint64 pid) const { return m_inputIds.contains(pid); }
    // True only when no pair and no input were added; the caller then leaves the four property
    // columns as they are.
    bool isEmpty() const { return m_pairs.isEmpty() && m_inputIds.isEmpty(); }

    void addInput(qint64 pid, const QString &value)
    {
        // A blank value becomes the placeholder. For the brand pid the item's 系列 and 规格 entries
        // are appended, so "X" with 系列=A gives "X;系列;A".
        QString v = value.trimmed().isEmpty() ? kSeeDescription : value.trimmed();
        if (pid == kBrandPid) {
            if (const Entry *series = findEntry(m_entries, QStringLiteral("系列")))
                v += QStringLiteral(";系列;") + series->value;
            if (const Entry *spec = findEntry(m_entries, QStringLiteral("规格")))
                v += QStringLiteral(";规格;") + spec->value;
        }
        // Ids and values stay index-aligned. This adds no pair, so callers also call add with
        // kInputVid.
        m_inputIds.append(pid);
        m_inputValues.append(v);
    }

    QString properties() const
    {
        QString p;
        // Pairs (20,1) and (30,2) give "20:1;30:2;", with a trailing semicolon.
        for (const auto &[pid, vid] : m_pairs)
            p += QString::number(pid) + u':' + QString::number(vid) + u';';
        return p;
    }
    QString inputIds() const
    {
        QStringList ids;
        for (qint64 pid : m_inputIds)
            ids.append(QString::number(pid));
        // Both input lists are comma-joined in the same order, so the n-th id belongs to the n-th
        // value.
        return ids.join(u',');
    }
    QString inputValues() const { return m_inputValues.join(u','); }

private:
    const QList<Entry> &m_entries;
    QList<QPair<qint64, qint64>> m_pairs;
    QSet<qint64> m_pids;
    QList<qint64> m_inputIds;
    QStringList m_inputValues;
};

// hasPid without hasVid means the property is known but its value has to be typed in as input.
struct Match {
    qint64 pid = 0;
    qint64 vid = 0;
    bool hasPid = false;
    bool hasVid = false;
};

Match fromValue(const PropValue *v)
{
    return v ? Match{v->pid, v->vid, true, true} : Match{};
}

Match generalMatch(const CategorySet &set, const QString &name, const QString &value)
{
    // An empty value would match the first row whose name or alias is empty.
    if (!value.isEmpty()) {
        if (const PropValue *v = set.valueByName(name, value))
            return fromValue(v);
        if (const PropValue *v = set.valueByAlias(name, value))
            return fromValue(v);
        if (const PropValue *v = set.uniqueValue(value))
            return fromValue(v);
    }
    const PropName *n = set.nameRow(name);
    // No property row means no match at all; the entry may still become food text.
    if (!n)
        return {};
    Match m{n->pid, 0, true, false};
    // Inside a known pid the value is looked up by alias. A required non-key property with no hit
    // takes the pid's first value, and an enum that is not also an input property falls back to
    // its "其它" or "其它/Other" value.
    const PropValue *v = value.isEmpty() ? nullptr : set.valueOfPidByAlias(n->pid, value);
    if (!v && !n->is_key_prop && n->must)
        v = set.firstValueOfPid(n->pid);
    else if (!v && n->is_enum_prop && !n->is_input_prop) {
        v = set.valueOfPidByAlias(n->pid, QStringLiteral("其它"));
        if (!v)
            v = set.valueOfPidByAlias(n->pid, QStringLiteral("其它/Other"));
        // Neither: the seller types the value rather than getting a guess.
    }
    if (v) {
        m.vid = v->vid;
        m.hasVid = true;
    }
    return m;
}

QString dateText(QString s)
{
    // "2020年1月5日 " gives "2020-1-5".
    return s.replace(u'年', u'-').replace(u'月', u'-').remove(u'日').trimmed();
}

// Food-safety text of an entry the property set does not know; empty when unmapped.
QString foodText(const QString &name, const QString &value)
{
    // Eight names map straight to "key:value", so 厂名=X gives "factory:X". The table is built once,
    // on first use.
    static const QHash<QString, QString> plain = {
        {QStringLiteral("储藏方法"), QStringLiteral("plan_storage")},
        {QStringLiteral("产品标准号"), QStringLiteral("design_code")},
        {QStringLiteral("厂名"), QStringLiteral("factory")},
        {QStringLiteral("食品添加剂"), QStringLiteral("food_additive")},
        {QStringLiteral("厂址"), QStringLiteral("factory_site")},
        {QStringLiteral("供货商"), QStringLiteral("supplier")},
        {QStringLiteral("厂家联系方式"), QStringLiteral("contact")},
        {QStringLiteral("配料表"), QStringLiteral("mix")},
    };
    if (const auto it = plain.constFind(name); it != plain.constEnd())
        return *it + u':' + value;
    if (name == QStringLiteral("生产许可证编号")) {
        QString v = value;
        // The licence number loses all whitespace, including inner spaces.
        v.remove(QRegularExpression(QStringLiteral("\\s")));
        return QStringLiteral("prd_license_no:") + v;
    }
    // Shelf life goes through shelfLifeDays, so "6个月" gives "period:180".
    if (name == QStringLiteral("保质期"))
        return QStringLiteral("period:") + shelfLifeDays(value);
    // A range splits on the first 至: "2020年1月1日至2020年2月1日" gives start "2020-1-1" and end
    // "2020-2-1". Without 至 the end stays empty.
    const qsizetype to = value.indexOf(u'至');
    const QString start = dateText(to < 0 ? value : value.left(to));
    const QString end = to < 0 ? QString() : dateText(value.mid(to + 1));
    // A production date also uses the range's end for both stock dates.
    if (name == QStringLiteral("生产日期"))
        return QStringLiteral("product_date_start:") + start + QStringLiteral(";product_date_end:") + end
            + QStringLiteral(";stock_date_start:") + end + QStringLiteral(";stock_date_end:") + end;
    // A stock date goes under the stock date keys instead of a keyless entry.
    if (name == QStringLiteral("进货日期"))
        return QStringLiteral("stock_date_start:") + start + QStringLiteral(";stock_date_end:")
            + (end.isEmpty() ? start : end);
    // Any other unknown name yields nothing, and the caller drops the entry.
    return {};
}

// --- cascade properties ------------------------------------------------------

QStringList quotedStrings(const QString &text)
{
    // Collects the text inside each double-quoted run, so ["a","b"] gives a and b; escaped quotes
    // inside are not handled.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    QStringList list;
    for (auto it = quoted.globalMatch(text); it.hasNext();)
        list.append(it.next().captured(1));
    return list;
}

const PropValue *cascadeLookup(const CategorySet &set, const QString &level, qint64 parentPid, qint64 parentVid,
                               const QString &value)
{
    // A missing level or value would match any row through the "holds" look-ups.
    if (level.isEmpty() || value.isEmpty())
        return nullptr;
    qint64 pid = 0;
    // With a parent value, the level's child property under that parent fixes the pid and the
    // value is looked up only within it. Otherwise the lookup goes by level name, with two looser
    // valueLike tries after that, first with false and then with true.
    if (parentVid > 0)
        if (const PropName *n = set.childNameRow(level, parentPid, parentVid))
            pid = n->pid;
    const PropValue *v = pid ? set.valueOfPidByName(pid, value) : set.valueByName(level, value);
    if (!v)
        v = set.valueLike(level, value, false);
    if (!v)
        v = set.valueLike(level, value, true);
    return v;
}

QStringList cascadePairs(const CategorySet &set, const QString &story)
{
    // The story is read as text, not parsed. levels names the cascade levels, v0 is the first
    // "name" after the first "}],", and v1 is the next "name" once v0's entry is cut out.
    const QStringList levels = quotedStrings(Web::TextBetween(story, u"\"levels\":[", u"]"));
    const qsizetype close = story.indexOf(QLatin1String("}],"));
    const QString nameMark = QStringLiteral("\"name\":\"");
    const QString v0 = close < 0 ? QString() : Web::TextBetween(QStringView(story).mid(close + 3), nameMark, u"\"");
    // Without the level-0 name: removing only its text would leave an empty name in front.
    const QString v1 = Web::TextBetween(v0.isEmpty() ? story : QString(story).remove(nameMark + v0 + u'"'), nameMark,
                                        u"\"");

    QStringList pairs;
    // Passes each lookup through. A miss at one level leaves the next level without a parent, so
    // it is looked up by level name.
    auto take = [&](const PropValue *v) {
        if (v)
            pairs.append(QString::number(v->pid) + u':' + QString::number(v->vid));
        return v;
    };
    const PropValue *p0 = take(cascadeLookup(set, levels.value(0), 0, 0, v0));
    const PropValue *p1 = take(cascadeLookup(set, levels.value(1), p0 ? p0->pid : 0, p0 ? p0->vid : 0, v1));
    // Each content string splits after its first 款 into a level-2 value and a level-3 rest, so
    // "A款红" gives "A款" and "红". Each hit appends "pid:vid" in lookup order.
    for (const QString &c : quotedStrings(Web::TextBetween(story, u"\"content\":[", u"]"))) {
        const qsizetype k = c.indexOf(u'款');
        const QString v2 = k < 0 ? c : c.left(k + 1);
        const QString v3 = k < 0 ? QString() : c.mid(k + 1);
        const PropValue *p2 = take(cascadeLookup(set, levels.value(2), p1 ? p1->pid : 0, p1 ? p1->vid : 0, v2));
        if (!v3.isEmpty())
            take(cascadeLookup(set, levels.value(3), p2 ? p2->pid : 0, p2 ? p2->vid : 0, v3));
    }
    return pairs;
}

QString pidOf(const QString &pidVid)
{
    // "20:5" gives "20".
    return pidVid.section(u':', 0, 0);
}

} // namespace

QStringList updateInputColumns()
{
    // The row columns updateItemProperties reads.
    return {QStringLiteral("category"),         QStringLiteral("propertiesStr"),
            QStringLiteral("properties"),       QStringLiteral("User_Input_ID"),
            QStringLiteral("User_Input_Value"), QStringLiteral("food_Properties"),
            QStringLiteral("shangjiabianma"),   QStringLiteral("story"),
            QStringLiteral("SellProperties"),   QStringLiteral("SellProperties_Pic"),
            QStringLiteral("SellProperties_Name"), QStringLiteral("SellProperties_Price_Qty"),
            QStringLiteral("input_custom_cpv")};
}

QString shelfLifeDays(const QString &value)
{
    // Months count as 30 days: "6个月" gives "180", and a month count that does not read gives "30".
    // Without 个月 the 天 marks are removed, so "15天" gives "15".
    const qsizetype months = value.indexOf(QStringLiteral("个月"));
    if (months < 0)
        return QString(value).remove(u'天').trimmed();
    bool ok = false;
    const int n = value.left(months).trimmed().toInt(&ok);
    return QString::number((ok ? n : 1) * 30);
}

QString replaceWholeIds(const QString &text, const QHash<QString, QString> &from)
{
    // Empty map or text returns the text unchanged.
    if (from.isEmpty() || text.isEmpty())
        return text;
    QStringList keys = from.keys();
    // Longer keys come first in the alternation, so the longest key wins where several could start
    // at the same place.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    for (const QString &k : keys)
        escaped.append(QRegularExpression::escape(k));
    // The guards stop a key matching inside a longer number or after a minus sign. With key
    // "20:1", "20:1;" changes, but "120:1", "20:15" and "-20:1" do not.
    const QRegularExpression re(QStringLiteral("(?<![0-9-])(?:") + escaped.join(u'|') + QStringLiteral(")(?![0-9])"));
    QString out;
    qsizetype last = 0;
    // One pass over the original text, so a replacement is never replaced again, even when it
    // equals another key.
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += from.value(m.captured());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

ItemChanges updateItemProperties(const CategorySet &set, const QVariantMap &row, const UpdateOptions &options)
{
    ItemChanges out;
    // Keeps a column only when it differs from the row. Storing the row's own value removes an
    // earlier pending change, so the last store for a column wins.
    auto store = [&](const char *column, const QString &value) {
        if (col(row, column) != value)
            out.insert(QLatin1String(column), value);
        else
            out.remove(QLatin1String(column));
    };

    const QString propertiesStr = col(row, "propertiesStr");
    const QList<Entry> entries = splitEntries(propertiesStr);
    const qint64 cid = col(row, "category").trimmed().toLongLong();
    Lists lists(entries);
    QString food;
    QString merchantCode;

    // The book rule covers the listed category ids or any item with an ISBN编号 entry. Every entry
    // except the two named below becomes a typed input under its key or plain property row, with
    // no value matching. An ISBN编号 entry without a row still gets kIsbnPid; other entries without
    // a row are dropped.
    const bool bookRule = std::find(std::begin(kBookCids), std::end(kBookCids), cid) != std::end(kBookCids)
        || propertiesStr.contains(QStringLiteral("ISBN编号="));
    // Checked first so that a 厂名 entry stands in as supplier only when the item has no 供货商 entry.
    const bool hasSupplier = findEntry(entries, QStringLiteral("供货商")) != nullptr;
    for (const Entry &e : entries) {
        if (e.name == QStringLiteral("商家编码"))
            merchantCode = e.value;
        if (bookRule && e.name != QStringLiteral("是否是套装") && e.name != QStringLiteral("作者地区")) {
            const PropName *n = set.keyNameRow(e.name);
            if (!n)
                n = set.nameRow(e.name);
            const qint64 pid = n ? n->pid : e.name == QStringLiteral("ISBN编号") ? kIsbnPid : 0;
            if (pid) {
                lists.add(pid, kInputVid);
                lists.addInput(pid, e.value);
            }
            continue;
        }
        // Outside the book rule, an entry with no property becomes food text if foodText knows it.
        // One with a pid but no vid is typed in as input under kInputVid.
        Match m = generalMatch(set, e.name, e.value);
        if (!m.hasPid) {
            const QString text = foodText(e.name, e.value);
            if (!text.isEmpty())
                food += text + u';';
            // The supplier fallback is added once at most, and never after supplier text already
            // exists.
            if (e.name == QStringLiteral("厂名") && !hasSupplier && !food.contains(QLatin1String("supplier:")))
                food += QStringLiteral("supplier:") + e.value + u';';
            continue;
        }
        if (!m.hasVid) {
            m.vid = kInputVid;
            lists.addInput(m.pid, e.value);
        }
        lists.add(m.pid, m.vid);
    }

    // Only required or key properties are considered. A listed one that is already typed in, or is
    // an enum, stays as it is. An unlisted enum other than the brand and kNeverAutoFillPid takes
    // its first value. Every other case, including an enum without values, adds kInputVid with the
    // placeholder.
    if (options.autoFill) {
        for (const PropName &n : set.names()) {
            if (!n.must && !n.is_key_prop)
                continue;
            if (lists.hasPid(n.pid)) {
                if (lists.hasInput(n.pid) || n.is_enum_prop)
                    continue;
            } else if (n.pid != kNeverAutoFillPid && n.pid != kBrandPid && n.is_enum_prop) {
                if (const PropValue *first = set.firstValueOfPid(n.pid)) {
                    lists.add(n.pid, first->vid);
                    continue;
                }
            }
            lists.add(n.pid, kInputVid);
            lists.addInput(n.pid, kSeeDescription);
        }
    }

    // Starts from the row's value, so the cascade step below can append to it even when no entry
    // matched.
    QString properties = col(row, "properties");
    if (!lists.isEmpty()) {
        properties = lists.properties();
        store("properties", properties);
        store("User_Input_ID", lists.inputIds());
        store("User_Input_Value", lists.inputValues());
        store("food_Properties", food);
    }
    if (!merchantCode.isEmpty())
        store("shangjiabianma", merchantCode);

    const QString story = col(row, "story");
    if (!story.isEmpty()) {
        // Pairs already there stay once: a second run must not add them again.
        const QStringList have = App::SkuText::parseIds(properties);
        QSet<QString> present(have.begin(), have.end());
        QString added;
        for (const QString &pair : cascadePairs(set, story))
            if (!present.contains(pair)) {
                present.insert(pair);
                added += pair + u';';
            }
        if (!added.isEmpty())
            store("properties", properties + added);
    }

    // Sales-property ids: values the category does not know take its unused
    // values in turn; custom values get -1001, -1002, ...
    QString sell = col(row, "SellProperties");
    QString pic = col(row, "SellProperties_Pic");
    QString names = col(row, "SellProperties_Name");
    QString priceQty = col(row, "SellProperties_Price_Qty");
    QString custom = col(row, "input_custom_cpv");

    // Ids listed in input_custom_cpv are custom values and are never moved onto category values.
    QSet<QString> customIds;
    for (const auto &v : App::SkuText::parseNames(custom))
        customIds.insert(v.pidVid);
    QStringList ids = App::SkuText::parseIds(sell);
    // Sorting groups ids by pid, so the per-pid state below resets once for each pid. The sort is
    // textual, so "20:10" comes before "20:9".
    std::sort(ids.begin(), ids.end());
    QHash<QString, QString> remap;
    QString prevPid;
    QList<qint64> known;
    QSet<qint64> taken;
    int counter = 0;
    for (const QString &id : std::as_const(ids)) {
        const QString pid = pidOf(id);
        // On a new pid: load its known vids, restart the counter and mark every vid the item
        // already uses under that pid as taken.
        if (pid != prevPid) {
            prevPid = pid;
            known = set.vidsOfPid(pid.toLongLong());
            counter = 0;
            taken.clear();
            for (const QString &other : std::as_const(ids))
                if (pidOf(other) == pid)
                    taken.insert(other.section(u':', 1, 1).toLongLong());
        }
        const qint64 vid = id.section(u':', 1, 1).toLongLong();
        // Left alone: pids with no known values, known values, negative vids, custom ids and ids
        // already remapped.
        if (known.isEmpty() || known.contains(vid) || vid < 0 || customIds.contains(id) || remap.contains(id))
            continue;
        // Skip values the item already uses: two SKU values must never share an id.
        while (counter < known.size() && taken.contains(known[counter]))
            ++counter;
        // With known vids 1, 2 and 3 and item ids 20:2 and 20:9, 20:9 becomes 20:1. Once the known
        // list runs out, later unknown ids stay unmapped.
        if (counter < known.size()) {
            remap.insert(id, pid + u':' + QString::number(known[counter]));
            taken.insert(known[counter]);
        }
        ++counter;
    }

    bool sellChanged = false;
    // Only in category kSaleRemapCid, kOldSalePid is rewritten to kColourPid wherever it starts an
    // id. That means a colon and a vid must follow it; this applies in all five SKU columns.
    if (cid == kSaleRemapCid) {
        const QHash<QString, QString> pidMap = {{QString::number(kOldSalePid), QString::number(kColourPid)}};
        static const QRegularExpression oldPid(QStringLiteral("(?<![0-9-])%1(?=:-?[0-9])").arg(kOldSalePid));
        for (QString *t : {&sell, &pic, &names, &priceQty, &custom}) {
            if (t->contains(oldPid)) {
                t->replace(oldPid, QString::number(kColourPid));
                sellChanged = true;
            }
        }
    }
    if (!remap.isEmpty()) {
        // Remapped ids change in the four SKU columns but not in input_custom_cpv, whose ids were
        // excluded from the remap.
        for (QString *t : {&sell, &pic, &names, &priceQty})
            *t = replaceWholeIds(*t, remap);
        sellChanged = true;
    }
    if (!custom.isEmpty()) {
        QHash<QString, QString> renumber;
        QString renumbered;
        int j = 0;
        // Each "pid:vid:rest" entry gets the next vid in order, -kFirstCustomVid first and then
        // one lower each time. Only entries with two colons count; the others are kept as they
        // are.
        for (const QString &entry : custom.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype first = entry.indexOf(u':');
            const qsizetype second = first < 0 ? -1 : entry.indexOf(u':', first + 1);
            if (second < 0) {
                renumbered += entry + u';';
                continue;
            }
            const QString pid = entry.left(first);
            const QString newVid = QString::number(-(kFirstCustomVid + j++));
            renumber.insert(entry.left(second), pid + u':' + newVid);
            renumbered += pid + u':' + newVid + entry.mid(second) + u';';
        }
        // The names column refers to the same ids, so it follows them.
        for (QString *t : {&sell, &pic, &names, &priceQty})
            *t = replaceWholeIds(*t, renumber);
        custom = renumbered;
        sellChanged = true;
    }
    // The five SKU columns are stored together once any step touched them, and store still drops
    // those equal to the row.
    if (sellChanged) {
        store("SellProperties", sell);
        store("SellProperties_Pic", pic);
        store("SellProperties_Name", names);
        store("SellProperties_Price_Qty", priceQty);
        store("input_custom_cpv", custom);
    }
    return out;
}

namespace {

// A JSON number or text as the package writes it.
QString jsonText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

QStringList alibabaInputColumns()
{
    // The row columns updateItemPropertiesAlibaba reads.
    return {QStringLiteral("category"),       QStringLiteral("propertiesStr"),      QStringLiteral("SellpropertiesStr"),
            QStringLiteral("SellProperties_Price_Qty"), QStringLiteral("properties"), QStringLiteral("User_Input_ID"),
            QStringLiteral("SellProperties"), QStringLiteral("SellProperties_Pic")};
}

ItemChanges updateItemPropertiesAlibaba(const WebNameSet &names, const QVariantMap &row)
{
    // Output is JSON-like text with every quote doubled, so pid 20 with value "a,b" gives
    // ""20"":""a|b"".
    const QString dq = QStringLiteral("\"\"");
    auto quoted = [&](const QString &t) { return dq + t + dq; };
    const qint64 cid = col(row, "category").trimmed().toLongLong();
    QString sellStr = col(row, "SellpropertiesStr");
    QString props, custom;
    int k = 0;
    for (const Entry &e : splitEntries(col(row, "propertiesStr"))) {
        // pidFor also receives the properties text built so far. Known names with a value go to
        // properties, and unknown names with a value become custom fields numbered -1, -2 and so
        // on. Empty values are dropped.
        const qint64 pid = e.name == QStringLiteral("建议零售价") ? kRetailPricePid : names.pidFor(cid, e.name, props);
        const QString value = QString(e.value).replace(u',', u'|');
        if (pid && !value.isEmpty()) {
            props += (props.isEmpty() ? QString() : QStringLiteral(",")) + quoted(QString::number(pid)) + u':' + quoted(value);
        } else if (!pid && !value.isEmpty()) {
            custom += (custom.isEmpty() ? QString() : QStringLiteral(",")) + u'{' + quoted(QStringLiteral("fid")) + u':'
                + quoted(QStringLiteral("-") + QString::number(++k)) + u',' + quoted(QStringLiteral("name")) + u':'
                + quoted(e.name) + u',' + quoted(QStringLiteral("values")) + QStringLiteral(":[") + quoted(value)
                + QStringLiteral("]}");
        }
        // Renames "prop":"name" in the dimension text to the pid before it is parsed below, so
        // SKUs and pictures carry ids.
        if (pid)
            sellStr.replace(QStringLiteral("\"prop\":\"") + e.name + u'"',
                            QStringLiteral("\"prop\":\"") + QString::number(pid) + u'"');
    }

    // SKU list and pictures from the (renamed) dimensions and the SKU map.
    const QJsonArray dims = QJsonDocument::fromJson(sellStr.toUtf8()).array();
    // A parse failure here or in the dimensions leaves an empty container, so no SKUs or pictures
    // come from it.
    const QJsonObject map = QJsonDocument::fromJson(col(row, "SellProperties_Price_Qty").toUtf8()).object();
    QStringList skus, pictures;
    if (!dims.isEmpty()) {
        const QJsonObject first = dims[0].toObject();
        const QString p1 = jsonText(first.value(QStringLiteral("prop")));
        const bool two = dims.size() > 1;
        const QJsonObject second = two ? dims[1].toObject() : QJsonObject();
        const QString p2 = jsonText(second.value(QStringLiteral("prop")));
        QStringList secondNames;
        for (const QJsonValue &v : second.value(QStringLiteral("value")).toArray())
            secondNames << jsonText(v.toObject().value(QStringLiteral("name")));
        for (const QJsonValue &v : first.value(QStringLiteral("value")).toArray()) {
            const QString n = jsonText(v.toObject().value(QStringLiteral("name")));
            // With one dimension the inner loop runs once with an empty second name. With two, SKU
            // keys read "first&gt;second", so a 2×3 grid gives six SKUs.
            for (const QString &m : two ? secondNames : QStringList{QString()}) {
                const QJsonObject sku = map.value(two ? n + QStringLiteral("&gt;") + m : n).toObject();
                // Missing stock becomes 9999, and a missing retail price falls back to the
                // discount price. Both price fields are left out when the discount price is empty.
                const QString stock = sku.contains(QStringLiteral("canBookCount"))
                    ? jsonText(sku.value(QStringLiteral("canBookCount"))) : QStringLiteral("9999");
                const QString price = jsonText(sku.value(QStringLiteral("discountPrice")));
                const QString retail =
                    sku.contains(QStringLiteral("retailPrice")) ? jsonText(sku.value(QStringLiteral("retailPrice"))) : price;
                QString text = u'{' + quoted(QStringLiteral("specAttributes")) + QStringLiteral(":{")
                    + (two ? quoted(p2) + u':' + quoted(m) + u',' : QString()) + quoted(p1) + u':' + quoted(n) + u'}';
                if (!price.isEmpty())
                    text += u',' + quoted(QStringLiteral("price")) + u':' + price;
                text += u',' + quoted(QStringLiteral("amountOnSale")) + u':' + stock;
                if (!price.isEmpty())
                    text += u',' + quoted(QStringLiteral("retailPrice")) + u':' + retail;
                skus << text + u'}';
            }
            const QString url = jsonText(v.toObject().value(QStringLiteral("imageUrl")));
            if (!url.isEmpty()) {
                const qsizetype com = url.indexOf(QStringLiteral("com/"));
                pictures << u'{' + quoted(n) + u':' + quoted(com < 0 ? url : url.mid(com + 4)) + u'}';
            }
        }
        // All pictures become one entry keyed by the first dimension's id.
        if (!pictures.isEmpty())
            pictures = QStringList{quoted(p1) + QStringLiteral(":[") + pictures.join(u',') + u']'};
    }

    ItemChanges out;
    // With no property and no custom field nothing is returned, even when SKUs were built.
    if (props.isEmpty() && custom.isEmpty())
        return out;
    const QList<std::pair<const char *, QString>> columns = {
        {"properties", props}, {"User_Input_ID", custom}, {"SellProperties", skus.join(u',')},
        {"SellProperties_Pic", pictures.join(u',')}};
    for (const auto &[column, value] : columns)
        if (col(row, column) != value)
            out.insert(QLatin1String(column), value);
    return out;
}

} // namespace Props

namespace Props {

QStringList taobaoWebInputColumns()
{
    // The row columns updateItemPropertiesTaobaoWeb reads.
    return {QStringLiteral("category"), QStringLiteral("propertiesStr"), QStringLiteral("properties"),
            QStringLiteral("User_Input_ID"), QStringLiteral("User_Input_Value"), QStringLiteral("shangjiabianma")};
}

ItemChanges updateItemPropertiesTaobaoWeb(const WebNameSet &names, const WebValueSet &values, const QVariantMap &row)
{
    const qint64 cid = col(row, "category").trimmed().toLongLong();
    const QList<Entry> entries = splitEntries(col(row, "propertiesStr"));
    QList<QPair<qint64, qint64>> pairs;
    QList<qint64> inputIds;
    QStringList inputValues;
    QString merchantCode;
    auto properties = [&] {
        QString p;
        for (const auto &[pid, vid] : pairs)
            p += QString::number(pid) + u':' + QString::number(vid) + u';';
        return p;
    };
    auto listed = [&](qint64 pid) {
        for (const auto &pair : pairs)
            if (pair.first == pid)
                return true;
        return false;
    };
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (e.name == QStringLiteral("商家编码"))
            merchantCode = e.value;
        // 系列 and 型号 entries are skipped, though a 商家编码 entry is still read above.
        if (e.name == QStringLiteral("系列") || e.name == QStringLiteral("型号"))
            continue;
        // pidFor receives the properties text built so far.
        const qint64 pid = names.pidFor(cid, e.name, properties());
        if (!pid)
            continue;
        const qint64 vid = values.vidFor(cid, pid, e.value);
        if (vid) {
            pairs.append({pid, vid});
            continue;
        }
        // An unknown value is typed in only for the last entry with that name, and only when its
        // pid is not yet listed. Two 颜色 entries with unknown values give one input, from the
        // second.
        bool later = false;
        for (int j = i + 1; j < entries.size() && !later; ++j)
            later = entries[j].name == e.name;
        if (!listed(pid) && !later) {
            pairs.append({pid, kInputVid});
            inputIds.append(pid);
            inputValues.append(e.value.isEmpty() ? kSeeDescription : e.value);
        }
    }
    ItemChanges out;
    if (!pairs.isEmpty() || !inputIds.isEmpty()) {
        QStringList ids;
        for (qint64 pid : inputIds)
            ids.append(QString::number(pid));
        const QList<std::pair<const char *, QString>> columns = {
            {"properties", properties()}, {"User_Input_ID", ids.join(u',')}, {"User_Input_Value", inputValues.join(u',')}};
        for (const auto &[column, value] : columns)
            if (col(row, column) != value)
                out.insert(QLatin1String(column), value);
    }
    // The merchant code is written even when no property matched.
    if (!merchantCode.isEmpty() && col(row, "shangjiabianma") != merchantCode)
        out.insert(QStringLiteral("shangjiabianma"), merchantCode);
    return out;
}

} // namespace Props
