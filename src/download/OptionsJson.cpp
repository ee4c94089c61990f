/*
 * Turns a JSON object into compact UTF-8 text and back; reading gives false when the text fails to
 * parse or its top level is not an object.
 */
#include "OptionsJson.h"

#include <QJsonDocument>

namespace Download {

QString jsonText(const QJsonObject &obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

bool jsonObject(const QString &text, QJsonObject *obj)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A top-level array parses without error but is refused, and *obj is left untouched.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *obj = doc.object();
    return true;
}

} // namespace Download
