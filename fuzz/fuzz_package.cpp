// A seller-tool package read back: any file bytes, and any records under a
// real header so every column's conversion is reached. No crash, no
// sanitizer report; the fields as views are the fields as strings, and the
// fast decimal reading gives what Qt's reading gives.
#include "FuzzInput.h"

#include "export/PackageColumns.h"
#include "export/PackageReader.h"
#include "web/TextUtils.h"

#include <QVariant>
#include <cmath>
#include <cstring>

using namespace Export;
using Fuzz::check;

namespace {

bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    PackageContent any;
    readPackage(raw, &any);

    const QStringList f = Fuzz::fields(data, size, 1);
    const QString text = classicHeader().join(u'\t') + QStringLiteral("\r\n") + f[0];
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    PackageContent content;
    if (readPackage(bytes, &content) != PackageProblem::None)
        return 0;
    const PackageColumnMap map(content.header);
    QHash<QString, const PackageColumn *> defs;
    for (const QString &name : content.header)
        if (const PackageColumn *c = packageColumn(name); c && c->column)
            defs.insert(QString::fromLatin1(c->column), c);
    for (const PackageRecord &r : content.items) {
        const QStringList fields = packageFields(r.text);
        const QList<QStringView> views = packageFieldViews(r.text);
        check(fields.size() == views.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            check(fields[i] == views[i]);
        map.store(
            views, [&](int slot, QStringView) { check(slot >= 0 && slot < map.size()); },
            [&](int slot, const QVariant &v) {
                check(slot >= 0 && slot < map.size());
                const QString &column = map.columns()[slot];
                const PackageColumn *def = defs.value(column);
                check(def != nullptr);
                if (def->conversion != Conversion::Decimal)
                    return;
                // The field of that column: the last one of the record the header names for it.
                qsizetype pos = -1;
                for (qsizetype i = 0; i < content.header.size() && i < views.size(); ++i)
                    if (const PackageColumn *c = packageColumn(content.header[i]); c && c->column && column == QLatin1String(c->column))
                        pos = i;
                check(pos >= 0 && pos < views.size());
                bool ok = false;
                const double qt = Web::Trim(views[pos]).toDouble(&ok);
                check(sameNumber(v.toDouble(), ok ? qt : def->fallback));
            });
    }
    return 0;
}
