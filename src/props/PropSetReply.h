#pragma once
// A category's property set as the property services answer it: the
// open platform's item-property list ("item_prop") followed by its
// property-value list ("prop_value"), as one JSON object or two written one
// after the other. A pure reader: no network, no database.
#include "props/PropertyTables.h"

#include <QList>
#include <QString>

namespace Props {

struct PropSet {
    bool ok = false;   // false: the text holds no item-property list (an error page)
    QList<PropName> names;
    QList<PropValue> values;
};

// Names as received; value names, aliases and their property names trimmed.
// Numbers that do not read are 0; a flag is true for JSON true or the text "true".
PropSet parsePropSet(const QByteArray &utf8, qint64 cid);

// The "<r>1</r>" failure marker of the property-file service.
bool isServiceFailure(const QString &reply);

} // namespace Props
