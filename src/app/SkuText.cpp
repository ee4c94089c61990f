/*
 * Parses and writes the semicolon-closed SKU texts of an item row, with one parse, write and entry
 * function for each column form, all splitting on ";" through one helper. Each parser keeps a
 * piece that lacks the expected separators whole in one field, so stored text is never dropped.
 * The price entries need a stateful reader because their key contains ";". parsePriceQty joins
 * short pieces onto the previous entry, and writePriceQty and rewritePriceQty put them back.
 * priceQtyTextFor combines those entries with the names column to build the readable form.
 */
#include "SkuText.h"

namespace App::SkuText {

namespace {

// Entries are closed by ";"; empty pieces (a doubled ";" or the final one) carry nothing.
QStringList pieces(const QString &text)
{
    // Doubled or trailing semicolons yield no piece, so "a;;b;" splits into "a" and "b".
    return text.split(u';', Qt::SkipEmptyParts);
}

} // namespace

double PriceQty::priceValue() const
{
    bool ok = false;
    // Surrounding spaces are ignored; "99.000000" gives 99.0, while "abc" or "" gives 0.
    const double v = price.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

int PriceQty::stockValue() const
{
    bool ok = false;
    const int v = stock.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QStringList parseIds(const QString &text)
{
    QStringList out;
    for (const QString &p : pieces(text)) {
        // Whitespace-only pieces are dropped, but the pieces that are kept are returned untrimmed.
        if (!p.trimmed().isEmpty())
            out << p;
    }
    return out;
}

QString idEntry(const QString &pidVid)
{
    return pidVid + u';';
}

QString writeIds(const QStringList &pidVids)
{
    QString out;
    for (const QString &p : pidVids)
        out += idEntry(p);
    return out;
}

QList<GroupValue> parseGroupValues(const QString &text)
{
    QList<GroupValue> out;
    for (const QString &p : pieces(text)) {
        const qsizetype eq = p.indexOf(u'=');
        // Only the first "=" splits; a piece without one becomes a name with an empty group.
        if (eq < 0)
            out.append({QString(), p});
        else
            out.append({p.left(eq), p.mid(eq + 1)});
    }
    return out;
}

QString groupValueEntry(const QString &group, const QString &name)
{
    return group + u'=' + name + u';';
}

QString writeGroupValues(const QList<GroupValue> &values)
{
    QString out;
    for (const GroupValue &v : values)
        out += v.group.isEmpty() && !v.name.isEmpty() && !v.name.contains(u'=') ? v.name + u';'
                                                                                : groupValueEntry(v.group, v.name);
    return out;
}

QList<NamedValue> parseNames(const QString &text)
{
    QList<NamedValue> out;
    for (const QString &p : pieces(text)) {
        const qsizetype c1 = p.indexOf(u':');
        // The name starts after the second colon, so "1627207:28341:黑色" gives pidVid
        // "1627207:28341" and name "黑色"; any later colons stay in the name.
        const qsizetype c2 = c1 < 0 ? -1 : p.indexOf(u':', c1 + 1);
        if (c2 < 0)
            out.append({c1 == p.size() - 1 ? p.left(c1) : p, QString()});
        else
            out.append({p.left(c2), p.mid(c2 + 1)});
    }
    return out;
}

QString nameEntry(const QString &pidVid, const QString &name)
{
    return pidVid + u':' + name + u';';
}

QString writeNames(const QList<NamedValue> &values)
{
    QString out;
    for (const NamedValue &v : values)
        out += nameEntry(v.pidVid, v.name);
    return out;
}

static const QString kPicMark = QStringLiteral(":2:0:");

QList<ValuePicture> parsePictures(const QString &text)
{
    QList<ValuePicture> out;
    for (QString p : pieces(text)) {
        // The "|" that closes each picture entry is removed before the mark is searched for.
        if (p.endsWith(u'|'))
            p.chop(1);
        if (p.trimmed().isEmpty())
            continue;
        const qsizetype m = p.indexOf(kPicMark);
        // Without the mark, only the text before the first colon is kept as the base name and the
        // pidVid is empty.
        if (m < 0)
            out.append({p.section(u':', 0, 0), QString()});
        else
            out.append({p.left(m), p.mid(m + kPicMark.size())});
    }
    return out;
}

QString pictureEntry(const QString &baseName, const QString &pidVid)
{
    return baseName + kPicMark + pidVid + QStringLiteral("|;");
}

QString writePictures(const QList<ValuePicture> &pictures)
{
    QString out;
    for (const ValuePicture &p : pictures)
        out += pictureEntry(p.baseName, p.pidVid);
    return out;
}

QList<PriceQty> parsePriceQty(const QString &text)
{
    QList<PriceQty> out;
    for (const QString &p : pieces(text)) {
        // "price:stock:code:pid:vid" has at least four colons; a key
        // continuation ("20549:28383") has one.
        if (p.count(u':') >= 4) {
            // "99.000000:100::1627207:28341" splits into price "99.000000", stock "100", code ""
            // and key "1627207:28341"; everything after the third colon is key.
            const qsizetype c1 = p.indexOf(u':');
            const qsizetype c2 = p.indexOf(u':', c1 + 1);
            const qsizetype c3 = p.indexOf(u':', c2 + 1);
            out.append({p.left(c1), p.mid(c1 + 1, c2 - c1 - 1), p.mid(c2 + 1, c3 - c2 - 1), p.mid(c3 + 1)});
        } else if (!out.isEmpty()) {
            // A continuation such as "20549:28383" is joined back with the ";" the split removed,
            // giving key "1627207:28341;20549:28383".
            out.last().key += u';' + p;
        } else {
            // A short piece before any full entry becomes an entry with only a key.
            out.append({QString(), QString(), QString(), p});
        }
    }
    return out;
}

QString priceQtyEntry(const QString &price, const QString &stock, const QString &key)
{
    // The code field is always written empty: price "99.00", stock "100" and a key give
    // "99.000000:100::key;".
    return price + QStringLiteral("0000:") + stock + QStringLiteral("::") + key + u';';
}

QString writePriceQty(const QList<PriceQty> &entries)
{
    QString out;
    for (const PriceQty &e : entries) {
        // Only a leading piece without price fields is kept as it came.
        if (out.isEmpty() && e.price.isEmpty() && e.stock.isEmpty() && e.code.isEmpty())
            out += e.key + u';';
        else
            out += e.price + u':' + e.stock + u':' + e.code + u':' + e.key + u';';
    }
    return out;
}

QString rewritePriceQty(QStringView text)
{
    // Every piece comes back as it was with its ";", but a first entry whose
    // price, stock and code are all empty is written as its key alone.
    QString out(text.size() + 1, Qt::Uninitialized); // pieces only shrink; one ";" may be added
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t *piece = p;
        int colons = 0;
        // Colons are counted during the scan, so the kind of piece is known without a second pass;
        // this matches parsePriceQty's four-colon test.
        while (p < end && *p != u';')
            colons += *p++ == u':';
        const char16_t *pieceEnd = p;
        if (p < end)
            ++p; // the ";"
        if (piece == pieceEnd)
            continue;
        // Only the first piece written loses the ":::" prefix, and only when it is a full entry
        // with empty price, stock and code: ":::1627207:28341;20549:28383" becomes
        // "1627207:28341;20549:28383;", as writePriceQty writes it.
        if (o == begin && colons >= 4 && pieceEnd - piece >= 3 && piece[0] == u':' && piece[1] == u':'
            && piece[2] == u':')
            piece += 3;
        while (piece < pieceEnd)
            *o++ = *piece++;
        *o++ = u';';
    }
    // Cuts off the unused tail of the buffer.
    out.truncate(o - begin);
    return out;
}

QStringList keyPairs(const QString &key)
{
    return key.split(u';', Qt::SkipEmptyParts);
}

QList<PriceQtyLine> parsePriceQtyText(const QString &text)
{
    QList<PriceQtyLine> out;
    for (const QString &p : pieces(text)) {
        // Names may hold ":"; price and stock are the last two fields.
        const qsizetype c2 = p.lastIndexOf(u':');
        // With no colon, or only one, no price and stock are split off and the whole piece is read
        // as names.
        const qsizetype c1 = c2 <= 0 ? -1 : p.lastIndexOf(u':', c2 - 1);
        if (c1 < 0) {
            out.append({p.split(u',', Qt::SkipEmptyParts), QString(), QString()});
            continue;
        }
        out.append({p.left(c1).split(u',', Qt::SkipEmptyParts), p.mid(c1 + 1, c2 - c1 - 1), p.mid(c2 + 1)});
    }
    return out;
}

QString writePriceQtyText(const QList<PriceQtyLine> &lines)
{
    QString out;
    for (const PriceQtyLine &l : lines)
        out += l.names.join(u',') + u':' + l.price + u':' + l.stock + u';';
    return out;
}

QString priceQtyTextFor(const QString &priceQty, const QString &sellPropertiesName)
{
    const QList<NamedValue> names = parseNames(sellPropertiesName);
    // A pair with no name entry is shown as the pair itself; when a pidVid appears twice, the
    // first name wins.
    auto nameOf = [&names](const QString &pidVid) {
        for (const NamedValue &n : names) {
            if (n.pidVid == pidVid)
                return n.name;
        }
        return pidVid;
    };
    QList<PriceQtyLine> lines;
    for (const PriceQty &e : parsePriceQty(priceQty)) {
        PriceQtyLine l;
        for (const QString &pair : keyPairs(e.key))
            l.names << nameOf(pair);
        // Back to the two decimals the data gave ("99.000000" -> "99.00").
        l.price = e.price.endsWith(QStringLiteral("0000")) ? e.price.chopped(4) : e.price;
        l.stock = e.stock;
        lines << l;
    }
    // "99.000000:100::1627207:28341;20549:28383;" with names "1627207:28341:黑色;20549:28383:L;"
    // gives "黑色,L:99.00:100;".
    return writePriceQtyText(lines);
}

} // namespace App::SkuText
