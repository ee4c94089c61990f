/*
 * Reads site pages by the markers and patterns of a site table. DecodePage turns bytes into text;
 * the list and paging functions give absolute entry, next-page and category addresses; ParseItem
 * builds one Item from an item page, with the price, postage, picture and property helpers
 * normalising its fields. Markers are cut with Web::TextBetween, and table patterns match with '.'
 * crossing newlines and case ignored.
 */
#include "Pages.h"

#include "web/HtmlToText.h"
#include "web/TextUtils.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <cmath>

namespace Custom {

namespace {

const QRegularExpression::PatternOptions kLoose =
    QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption;

// Text with a tag or entity goes through the HTML-to-text conversion; other text is only trimmed.
QString plain(const QString &text)
{
    if (text.contains(u'<') || text.contains(u'&'))
        return Web::HtmlToText(text).trimmed();
    return text.trimmed();
}

} // namespace

QString Between(const QString &text, const Marker &m)
{
    if (!m.isSet())
        return {};
    return Web::TextBetween(text, m.from, m.to).trimmed();
}

QString DecodePage(const QByteArray &bytes, const SiteTable &table)
{
    // The "bytes" charset keeps one character per byte, so TableDecode can recover the raw bytes
    // with toLatin1.
    if (table.charset.compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(bytes);
    QString charset = table.charset;
    // A case-insensitive hit of the table's EUC marker in the raw bytes overrides the table's
    // charset with EUC-JP; a charset name the decoder does not know falls back to UTF-8.
    if (!table.eucMarker.isEmpty() && bytes.toLower().contains(table.eucMarker.toLatin1().toLower()))
        charset = QStringLiteral("EUC-JP");
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

QString Absolute(const QString &href, const QString &base)
{
    QString h = href.trimmed();
    h.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (h.isEmpty())
        return {};
    // A "//host/path" href takes the page's scheme; other hrefs, relative ones included, are
    // resolved against the page address.
    if (h.startsWith(QLatin1String("//")))
        return QUrl(base).scheme() + u':' + h;
    return QUrl(base).resolved(QUrl(h)).toString();
}

QList<ListEntry> ListEntries(const QString &page, const SiteTable &table, const QString &pageUrl)
{
    QList<ListEntry> entries;
    if (table.listEntry.isEmpty())
        return entries;
    const QRegularExpression re(table.listEntry, kLoose);
    for (auto it = re.globalMatch(page); it.hasNext();) {
        const QString part = it.next().captured(0);
        ListEntry e;
        e.url = Absolute(Web::TextBetween(part, table.entryHref.from, table.entryHref.to), pageUrl);
        if (e.url.isEmpty())
            continue;
        e.title = plain(Between(part, table.entryTitle));
        e.date = plain(Between(part, table.entryDate));
        entries.append(e);
    }
    return entries;
}

QString CurrentPage(const QString &page, const SiteTable &table)
{
    return plain(Between(page, table.currentPage));
}

QString NextPage(const QString &page, const SiteTable &table, const QString &pageUrl)
{
    const QString area = table.nextArea.isSet() ? Web::TextBetween(page, table.nextArea.from, table.nextArea.to) : page;
    // The next link is searched only inside the table's next area when one is set; an empty area
    // gives no next page.
    if (area.isEmpty())
        return {};
    return Absolute(Web::TextBetween(area, table.nextHref.from, table.nextHref.to), pageUrl);
}

QString PageAddress(const QString &category, int n, const SiteTable &table)
{
    // Example: pageUrl "{url}?page={n}" with n 3 gives the category address followed by "?page=3";
    // page 1, or a table without pageUrl, gives the category address itself.
    if (n <= 1 || table.pageUrl.isEmpty())
        return category;
    QString a = table.pageUrl;
    return a.replace(QLatin1String("{url}"), category).replace(QLatin1String("{n}"), QString::number(n));
}

QString PropertyIds(const Item &item, const QHash<QString, QHash<QString, QString>> &maps, QStringList *missing)
{
    QStringList ids;
    // Each (map, name) pair is looked up in its own map; unknown names go once each into missing,
    // and found ids are kept once in first-seen order, so ids 12 and 34 give "12;34;".
    for (const auto &[map, name] : item.propertyNames) {
        const QString id = maps.value(map).value(name);
        if (id.isEmpty()) {
            if (missing && !missing->contains(name))
                missing->append(name);
        } else if (!ids.contains(id)) {
            ids << id;
        }
    }
    return ids.isEmpty() ? QString() : ids.join(u';') + u';';
}

void UseBigPictures(Item &item, const SiteTable &table)
{
    if (!table.bigPicture.isSet())
        return;
    // Every occurrence of the marker's from text in a picture address becomes its to text, for the
    // main and each gallery picture.
    auto big = [&table](QString u) { return u.replace(table.bigPicture.from, table.bigPicture.to); };
    item.mainPicture = big(item.mainPicture);
    for (QString &g : item.gallery)
        g = big(g);
}

QStringList CategoryLinks(const QString &page, const SiteTable &table, const QString &pageUrl)
{
    QStringList lines;
    if (table.categoryLinks.isEmpty())
        return lines;
    const QRegularExpression re(table.categoryLinks, kLoose);
    for (auto it = re.globalMatch(page); it.hasNext();) {
        const QString part = it.next().captured(0);
        const QString url = Absolute(Web::TextBetween(part, table.categoryHref.from, table.categoryHref.to), pageUrl);
        // Each line is title, space, label, " = " and the absolute address, the form addCategories
        // splits at its last " = ".
        if (!url.isEmpty())
            lines << plain(Between(part, table.categoryTitle)) + u' ' + plain(Between(part, table.categoryLabel))
                    + QStringLiteral(" = ") + url;
    }
    return lines;
}

double PriceOf(const QString &text, bool whole)
{
    QString digits;
    // Keeps ASCII digits and every dot only, so "¥1,234.50" gives 1234.5, or 1234 when whole; two
    // dots or no digits fail to parse and give 0.
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == u'.')
            digits += c;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    // A run of digits longer than any price is no price.
    if (!ok || !std::isfinite(v))
        return 0;
    return whole ? std::trunc(v) : v;
}

double PostageOf(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("[0-9]+(?:\\.[0-9]+)?"));
    // Thousands commas are removed first, so "1,200" reads as 1200; only the first number in the
    // text counts.
    const QRegularExpressionMatch m = number.match(QString(text).remove(u','));
    if (m.hasMatch())
        return m.captured(0).toDouble();
    // Only a text with no number is searched for the free-postage words, which give 0; anything
    // else gives -1.
    for (const char *free : {"包邮", "免运费", "免邮", "卖家承担运费"})
        if (text.contains(QString::fromUtf8(free)))
            return 0;
    return -1;
}

Item ParseItem(const QString &page, const SiteTable &table, const QString &pageUrl,
               const std::function<QString(const QString &)> &decode)
{
    // The optional decode is applied only to title, description and specs; without it text is used
    // as it is.
    auto chars = [&decode](const QString &t) { return decode ? decode(t) : t; };
    Item item;
    item.title = plain(chars(Between(page, table.title)));
    item.price = PriceOf(Between(page, table.price), table.wholePrice);
    item.code = plain(Between(page, table.code));
    // With no code on the page, the first capture group of codeFromAddress matched against the
    // page address is used.
    if (item.code.isEmpty() && !table.codeFromAddress.isEmpty())
        item.code = QRegularExpression(table.codeFromAddress, kLoose).match(pageUrl).captured(1);
    item.quantity = table.quantity;
    // The table's fixed quantity stands unless the stock marker yields a whole number of zero or
    // more.
    if (table.stock.isSet()) {
        bool ok = false;
        const int n = plain(Between(page, table.stock)).toInt(&ok);
        if (ok && n >= 0)
            item.quantity = n;
    }
    item.mainPicture = Absolute(Between(page, table.mainPicture), pageUrl);
    // Only the first gallery rule whose condition text is empty or present on the page is used,
    // even if it matches no pictures.
    for (const GalleryRule &g : table.gallery) {
        if (!g.when.isEmpty() && !Web::ContainsText(page, g.when))
            continue;
        const QRegularExpression re(g.entry, kLoose);
        for (auto it = re.globalMatch(page); it.hasNext();) {
            const QString part = it.next().captured(0);
            QString src = g.value.isSet() ? Web::TextBetween(part, g.value.from, g.value.to) : part;
            if (!g.cutAt.isEmpty() && src.contains(g.cutAt))
                src = src.left(src.indexOf(g.cutAt));
            src = Absolute(src, pageUrl);
            if (!src.isEmpty())
                item.gallery << src;
        }
        break;   // the first rule that applies is the page's
    }
    item.description = chars(Between(page, table.description));
    // Discount and piece prices are read only when the page holds the marker's opening text;
    // otherwise they keep their default.
    if (table.discountPrice.isSet() && Web::ContainsText(page, table.discountPrice.from))
        item.discountPrice = PriceOf(Between(page, table.discountPrice), table.wholePrice);
    if (table.piecePrice.isSet() && Web::ContainsText(page, table.piecePrice.from))
        item.piecePrice = PriceOf(Between(page, table.piecePrice), table.wholePrice);
    item.specs = chars(Between(page, table.specs));
    for (const Marker &m : table.priceTiers)
        item.tiers << (Web::ContainsText(page, m.from) ? PriceOf(Between(page, m), table.wholePrice) : -1);
    for (const PropertyRule &r : table.propertyRules) {
        const QRegularExpression re(r.entry, kLoose);
        for (auto it = re.globalMatch(page); it.hasNext();) {
            const QString part = it.next().captured(0);
            const QString name = plain(r.value.isSet() ? Between(part, r.value) : part);
            if (!name.isEmpty())
                item.propertyNames.append({r.map, name});
        }
    }
    auto holds = [&page](const Marker &m) { return !m.from.isEmpty() && Web::ContainsText(page, m.from); };
    item.soldOut = holds(table.soldOut);
    item.offShelf = holds(table.offShelf);
    if (table.postage.isSet())
        item.postage = PostageOf(Between(page, table.postage));

    return item;
}

} // namespace Custom
