/*
 * Turns a site's JSON table into a SiteTable and finds tables in the program's sites folder.
 * tableFromJson reads each key with a fallback default, then checks every regular expression the
 * table carries and a few rules across fields; any failure gives std::nullopt with the reason in
 * error. loadTable checks the name, reads sites/NAME.json through tableFromJson and insists that
 * the table's own site matches the file name. allTables runs loadTable over every .json file and
 * keeps the ones that read, ordered by row.
 */
#include "SiteTable.h"

#include "app/AppPath.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace Custom {

namespace {

// A marker is a two-element JSON array [from, to]. A missing key or a shorter array yields empty
// strings, so the marker reads as unset (isSet is false).
Marker markerOf(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return {a.at(0).toString(), a.at(1).toString()};
}

// The pattern is compiled only to check it, and an empty pattern passes. On failure, error gets
// the key and Qt's message, e.g. "list.entry: " followed by the compile error.
bool validPattern(const QString &pattern, const QString &key, QString *error)
{
    if (pattern.isEmpty())
        return true;
    const QRegularExpression re(pattern);
    if (re.isValid())
        return true;
    *error = key + QStringLiteral(": ") + re.errorString();
    return false;
}

} // namespace

// A linear search over options. When names repeat, the first option with that name wins, and an
// unknown name gives an empty string.
QString SiteTable::optionDefault(const QString &name) const
{
    for (const SiteOption &o : options)
        if (o.name == name)
            return o.value;
    return {};
}

bool isSiteName(const QString &site)
{
    // A lowercase letter or digit first, then up to 40 more of a-z, 0-9, '_' or '-', so 1 to 41
    // characters in all. For example, "shop-1" passes, while "Shop" and "-x" do not. Because the
    // name becomes a file name, no dot or slash can reach the path.
    static const QRegularExpression name(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,40}$"));
    return name.match(site).hasMatch();
}

std::optional<SiteTable> tableFromJson(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Anything but a JSON object fails, including a well-formed array.
    if (!doc.isObject()) {
        *error = pe.errorString();
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    SiteTable t;
    t.site = o.value(QStringLiteral("site")).toString();
    if (!isSiteName(t.site)) {
        *error = QStringLiteral("site: no usable name");
        return std::nullopt;
    }
    // Defaults: caption falls back to the site name, shopPrefix to the site name plus '_', charset
    // to UTF-8, quantity to 500 and withThread to true. Other missing keys stay empty, zero or
    // false.
    t.caption = o.value(QStringLiteral("caption")).toString(t.site);
    t.row = o.value(QStringLiteral("row")).toInt();
    t.shopPrefix = o.value(QStringLiteral("shopPrefix")).toString(t.site + u'_');
    t.home = o.value(QStringLiteral("home")).toString();
    t.sample = o.value(QStringLiteral("sample")).toString();
    t.charset = o.value(QStringLiteral("charset")).toString(QStringLiteral("UTF-8"));
    t.eucMarker = o.value(QStringLiteral("eucMarker")).toString();
    t.tableDecoding = o.value(QStringLiteral("tableDecoding")).toBool();
    t.quantity = o.value(QStringLiteral("quantity")).toInt(500);
    // kinds is replaced only when the key is present. Values outside 0..2 and non-integers are
    // dropped, since toInt(-1) gives -1 for them. A list that is present but has nothing usable is
    // an error, not a fallback to the default {0, 1}.
    if (o.contains(QStringLiteral("kinds"))) {
        t.kinds.clear();
        for (const QJsonValue &k : o.value(QStringLiteral("kinds")).toArray())
            if (k.toInt(-1) >= 0 && k.toInt(-1) <= 2)
                t.kinds << k.toInt();
        if (t.kinds.isEmpty()) {
            *error = QStringLiteral("kinds: none of 0, 1, 2");
            return std::nullopt;
        }
    }
    t.withThread = o.value(QStringLiteral("withThread")).toBool(true);
    t.presetDescription = o.value(QStringLiteral("presetDescription")).toString();

    // The list-page markers sit under "list". A missing object reads as empty, so every marker
    // taken from it is unset.
    const QJsonObject list = o.value(QStringLiteral("list")).toObject();
    t.listEntry = list.value(QStringLiteral("entry")).toString();
    t.entryHref = markerOf(list.value(QStringLiteral("href")));
    t.entryTitle = markerOf(list.value(QStringLiteral("title")));
    t.currentPage = markerOf(list.value(QStringLiteral("currentPage")));
    t.nextArea = markerOf(list.value(QStringLiteral("nextArea")));
    t.nextHref = markerOf(list.value(QStringLiteral("nextHref")));
    t.entryDate = markerOf(list.value(QStringLiteral("date")));
    t.dateFormat = list.value(QStringLiteral("dateFormat")).toString();

    const QJsonObject item = o.value(QStringLiteral("item")).toObject();
    t.title = markerOf(item.value(QStringLiteral("title")));
    t.price = markerOf(item.value(QStringLiteral("price")));
    t.wholePrice = item.value(QStringLiteral("wholePrice")).toBool();
    t.code = markerOf(item.value(QStringLiteral("code")));
    t.codeFromAddress = item.value(QStringLiteral("codeFromAddress")).toString();
    t.stock = markerOf(item.value(QStringLiteral("stock")));
    t.mainPicture = markerOf(item.value(QStringLiteral("mainPicture")));
    t.description = markerOf(item.value(QStringLiteral("description")));
    // Each gallery rule is an object {when, entry, value, cutAt}. An entry that is not an object
    // gives an all-empty rule.
    for (const QJsonValue &g : item.value(QStringLiteral("gallery")).toArray()) {
        const QJsonObject r = g.toObject();
        t.gallery.append({r.value(QStringLiteral("when")).toString(), r.value(QStringLiteral("entry")).toString(),
                          markerOf(r.value(QStringLiteral("value"))), r.value(QStringLiteral("cutAt")).toString()});
    }
    // delay, keywordsFile, multiSite and valueIds are top-level keys. pageUrl and postBack come
    // from the list object, and the remaining markers come from the item object.
    t.delay = o.value(QStringLiteral("delay")).toInt(0);
    t.keywordsFile = o.value(QStringLiteral("keywordsFile")).toString();
    t.multiSite = o.value(QStringLiteral("multiSite")).toBool();
    t.pageUrl = list.value(QStringLiteral("pageUrl")).toString();
    t.postBack = list.value(QStringLiteral("postBack")).toString();
    t.discountPrice = markerOf(item.value(QStringLiteral("discountPrice")));
    t.piecePrice = markerOf(item.value(QStringLiteral("piecePrice")));
    t.specs = markerOf(item.value(QStringLiteral("specs")));
    for (const QJsonValue &v : item.value(QStringLiteral("priceTiers")).toArray())
        t.priceTiers << markerOf(v);
    for (const QJsonValue &v : item.value(QStringLiteral("properties")).toArray()) {
        const QJsonObject r = v.toObject();
        t.propertyRules.append({r.value(QStringLiteral("entry")).toString(), markerOf(r.value(QStringLiteral("value"))),
                                r.value(QStringLiteral("map")).toString()});
    }
    t.valueIds = o.value(QStringLiteral("valueIds")).toString();
    t.soldOut = markerOf(item.value(QStringLiteral("soldOut")));
    t.offShelf = markerOf(item.value(QStringLiteral("offShelf")));
    t.bigPicture = markerOf(item.value(QStringLiteral("bigPicture")));
    t.postage = markerOf(item.value(QStringLiteral("postage")));
    const QJsonObject cats = o.value(QStringLiteral("categories")).toObject();
    t.categoryLinks = cats.value(QStringLiteral("entry")).toString();
    t.categoryTitle = markerOf(cats.value(QStringLiteral("title")));
    t.categoryLabel = markerOf(cats.value(QStringLiteral("label")));
    t.categoryHref = markerOf(cats.value(QStringLiteral("href")));
    for (const QJsonValue &v : o.value(QStringLiteral("options")).toArray()) {
        const QJsonObject r = v.toObject();
        t.options.append({r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("caption")).toString(),
                          r.value(QStringLiteral("value")).toString(), r.value(QStringLiteral("checkBox")).toBool()});
    }

    // Patterns are checked only after every field is read. The first bad one sets error and stops,
    // so error names a single key.
    if (!validPattern(t.listEntry, QStringLiteral("list.entry"), error)
        || !validPattern(t.codeFromAddress, QStringLiteral("item.codeFromAddress"), error)
        || !validPattern(t.categoryLinks, QStringLiteral("categories.entry"), error))
        return std::nullopt;
    for (const PropertyRule &r : t.propertyRules)
        if (!validPattern(r.entry, QStringLiteral("item.properties.entry"), error))
            return std::nullopt;
    // Only the part before the first dot must be a site name; for example, "sizes.json" passes
    // because "sizes" does. The rest of the name is not checked.
    if (!t.valueIds.isEmpty() && !isSiteName(t.valueIds.section(u'.', 0, 0))) {
        *error = QStringLiteral("valueIds: no usable file name");
        return std::nullopt;
    }
    for (const GalleryRule &g : t.gallery)
        if (!validPattern(g.entry, QStringLiteral("item.gallery.entry"), error))
            return std::nullopt;
    // A threaded category run (kind 0) cannot go without a list entry pattern. Tables without a
    // thread, or without kind 0, may leave it out.
    if (t.withThread && t.kinds.contains(0) && t.listEntry.isEmpty()) {
        *error = QStringLiteral("list.entry: missing");
        return std::nullopt;
    }
    return t;
}

QString tablesFolder()
{
    // The trailing slash lets callers append a file name directly.
    return QDir(App::AppPath()).filePath(QStringLiteral("sites")) + u'/';
}

std::optional<SiteTable> loadTable(const QString &site, QString *error)
{
    if (!isSiteName(site)) {
        *error = QStringLiteral("no site name: ") + site;
        return std::nullopt;
    }
    // The name was checked above, so the path stays inside the tables folder.
    QFile f(tablesFolder() + site + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no site table ") + f.fileName();
        return std::nullopt;
    }
    QString why;
    // The reason is kept apart so that the reported error can be prefixed with the file name.
    std::optional<SiteTable> t = tableFromJson(f.readAll(), &why);
    if (!t) {
        *error = f.fileName() + QStringLiteral(": ") + why;
        return std::nullopt;
    }
    // A file whose "site" differs from its own name is refused, so a table can only be reached by
    // the name it declares.
    if (t->site != site) {
        *error = f.fileName() + QStringLiteral(": its site is ") + t->site;
        return std::nullopt;
    }
    return t;
}

QList<SiteTable> allTables()
{
    QList<SiteTable> all;
    // Files come sorted by name. The stable sort by row below then keeps tables of equal row in
    // file-name order.
    const QStringList files = QDir(tablesFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QString error;
        // chopped(5) drops ".json". A table that fails to load is skipped, and its error is
        // discarded.
        if (std::optional<SiteTable> t = loadTable(file.chopped(5), &error))
            all.append(*t);
    }
    std::stable_sort(all.begin(), all.end(), [](const SiteTable &a, const SiteTable &b) { return a.row < b.row; });
    return all;
}

} // namespace Custom
