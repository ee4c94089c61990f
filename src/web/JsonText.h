#pragma once
// Answers that are JSON, read as JSON: escapes (\uXXXX, \", \/) come out
// decoded, which no text marker does. Header-only, so every parser (and the
// fuzz targets) has it without another source file.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

namespace Web {

// The object of a JSON answer, or of one wrapped in a script callback
// ("cb({...})" or "cb({...});"); nothing when the text is neither.
inline std::optional<QJsonObject> JsonObjectOf(QStringView text)
{
    QStringView t = text.trimmed();
    if (!t.startsWith(u'{')) {
        const qsizetype open = t.indexOf(u'(');
        if (open <= 0)
            return std::nullopt;
        for (QChar c : t.left(open).trimmed())
            if (!c.isLetterOrNumber() && c != u'_' && c != u'$' && c != u'.')
                return std::nullopt;
        if (t.endsWith(u';'))
            t.chop(1);
        t = t.trimmed();
        if (!t.endsWith(u')'))
            return std::nullopt;
        t = t.mid(open + 1, t.size() - open - 2);
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The first value named `key` anywhere below `value` (depth first, an
// object's own keys before its children's); undefined when there is none.
inline QJsonValue FindJsonKey(const QJsonValue &value, QStringView key)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        const auto it = o.constFind(key);
        if (it != o.constEnd())
            return *it;
        for (auto i = o.constBegin(); i != o.constEnd(); ++i) {
            const QJsonValue v = FindJsonKey(*i, key);
            if (!v.isUndefined())
                return v;
        }
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            const QJsonValue v = FindJsonKey(item, key);
            if (!v.isUndefined())
                return v;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace Web
