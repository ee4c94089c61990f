/*
 * Parses a property-service reply into PropName and PropValue rows for one category.
 * leadingObjects cuts the text into the JSON objects it starts with. findArray looks through them
 * for the first item_prop array and then, separately, for a prop_value array, which may sit in the
 * same object or a later one. The readers number, flag and text make each field accept numbers
 * sent as text and text sent as numbers.
 */
#include "props/PropSetReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace Props {

namespace {

// The JSON objects at the start of the text, one after another.
QList<QJsonObject> leadingObjects(const QByteArray &text)
{
    QList<QJsonObject> objects;
    qsizetype pos = 0;
    while (true) {
        while (pos < text.size() && QChar::isSpace(uchar(text[pos])))
            ++pos;
        // Stops at the first character that does not open an object, so trailing HTML or a bare
        // array ends the list.
        if (pos >= text.size() || text[pos] != '{')
            break;
        QJsonParseError error;
        const QByteArray rest = text.mid(pos);
        QJsonDocument doc = QJsonDocument::fromJson(rest, &error);
        qsizetype used = rest.size();
        // GarbageAtEnd means a complete value was followed by more text, as in "{"a":1} {"b":2}".
        // Its offset marks where that value ends, so that part is parsed again alone and the loop
        // resumes after it.
        if (error.error == QJsonParseError::GarbageAtEnd) {
            used = error.offset;
            doc = QJsonDocument::fromJson(rest.left(used), &error);
        }
        // A broken object ends the scan, and objects already read are kept.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            break;
        objects.append(doc.object());
        pos += used;
    }
    return objects;
}

// The first array under `key` anywhere in the object, depth first.
bool findArray(const QJsonObject &object, const QString &key, QJsonArray *out)
{
    // The object's own key wins over nested ones; arrays inside arrays are not searched.
    const auto it = object.constFind(key);
    if (it != object.constEnd() && it->isArray()) {
        *out = it->toArray();
        return true;
    }
    for (const QJsonValue &v : object) {
        if (v.isObject() && findArray(v.toObject(), key, out))
            return true;
    }
    return false;
}

qint64 number(const QJsonValue &v)
{
    // Doubles are truncated, so 3.9 gives 3. Text is trimmed and read as a whole number; anything
    // else, including booleans and unreadable text, gives 0.
    if (v.isDouble())
        return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

bool flag(const QJsonValue &v)
{
    // Only JSON true, or the text "true" in any letter case with surrounding spaces ignored,
    // counts; "1" is false.
    return v.isBool() ? v.toBool() : v.toString().trimmed().toLower() == QLatin1String("true");
}

QString text(const QJsonValue &v)
{
    // Numbers come back as whole-number text, so 7.0 gives "7". Booleans, null, arrays and objects
    // give empty text.
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(qint64(v.toDouble())) : QString();
}

} // namespace

PropSet parsePropSet(const QByteArray &utf8, qint64 cid)
{
    PropSet set;
    const QList<QJsonObject> objects = leadingObjects(utf8);
    QJsonArray names, values;
    // ok becomes true at the first object holding item_prop, and names is filled from that object
    // only.
    for (const QJsonObject &o : objects)
        if (!set.ok)
            set.ok = findArray(o, QStringLiteral("item_prop"), &names);
    // Without item_prop the set stays empty and not ok, even when a value list exists.
    if (!set.ok)
        return set;
    // Values come from the first object that has a prop_value array; if none has one, values stays
    // empty.
    for (const QJsonObject &o : objects)
        if (findArray(o, QStringLiteral("prop_value"), &values))
            break;

    for (const QJsonValue &entry : std::as_const(names)) {
        // A non-object entry reads as an empty object, so it still adds a row with an empty name
        // and zero ids.
        const QJsonObject r = entry.toObject();
        PropName n;
        n.cid = cid;
        n.prop_name = text(r.value(QStringLiteral("name")));
        n.pid = number(r.value(QStringLiteral("pid")));
        n.sort_order = number(r.value(QStringLiteral("sort_order")));
        n.parent_pid = number(r.value(QStringLiteral("parent_pid")));
        n.parent_vid = number(r.value(QStringLiteral("parent_vid")));
        n.is_color_prop = flag(r.value(QStringLiteral("is_color_prop")));
        n.is_enum_prop = flag(r.value(QStringLiteral("is_enum_prop")));
        n.is_input_prop = flag(r.value(QStringLiteral("is_input_prop")));
        n.is_item_prop = flag(r.value(QStringLiteral("is_item_prop")));
        n.is_key_prop = flag(r.value(QStringLiteral("is_key_prop")));
        n.is_sale_prop = flag(r.value(QStringLiteral("is_sale_prop")));
        n.multi = flag(r.value(QStringLiteral("multi")));
        n.must = flag(r.value(QStringLiteral("must")));
        // child_template is cut to 32 characters and status to 16.
        n.child_template = text(r.value(QStringLiteral("child_template"))).left(32);
        n.status = text(r.value(QStringLiteral("status"))).left(16);
        set.names.append(n);
    }
    for (const QJsonValue &entry : std::as_const(values)) {
        const QJsonObject r = entry.toObject();
        PropValue v;
        v.cid = cid;
        v.vname = text(r.value(QStringLiteral("name"))).trimmed();
        v.vname_alias = text(r.value(QStringLiteral("name_alias"))).trimmed();
        v.prop_name = text(r.value(QStringLiteral("prop_name"))).trimmed();
        v.pid = number(r.value(QStringLiteral("pid")));
        v.sort_order = number(r.value(QStringLiteral("sort_order")));
        v.vid = number(r.value(QStringLiteral("vid")));
        set.values.append(v);
    }
    return set;
}

// A plain substring test: the marker anywhere in the reply counts as failure.
bool isServiceFailure(const QString &reply)
{
    return reply.contains(QLatin1String("<r>1</r>"));
}

} // namespace Props
