/*
 * Turns an item page's sales-property markup and skuMap, plus an optional SKU data answer, into
 * SkuTexts entries, a lowest price, a stock total and the value pictures to fetch. ParseSku first
 * cuts the property block with skuBlock and picks the group regex with groupPattern. It then walks
 * each group's values, appending name, id, picture and optional single-value price entries. Next
 * it walks every skuMap entry, putting the colour pair first in its key and taking the price from
 * the entry or, unless OrgPrice is set, a promotion price from the data answer read as JSON or by
 * markers. Stock comes from the data answer, the options or the entry; combinations whose stock
 * reads "0" or "2" are skipped.
 */
#include "SkuParser.h"

#include "PageMarkers.h"
#include "SafePath.h"
#include "app/ItemRecord.h"
#include "web/HtmlToText.h"
#include "web/JsonText.h"
#include "web/UrlUtils.h"

#include <QRegularExpression>

namespace Taobao {

using Markers::firstBetween;
using Markers::has;
using Web::TextBetween;

namespace {

// Patterns must span line breaks inside a list, and must match tags written as UL or ul.
constexpr auto kRegexOptions = QRegularExpression::CaseInsensitiveOption
    | QRegularExpression::DotMatchesEverythingOption;

QString nbspToSpace(QString s)
{
    return s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
}

// The part of the page that holds the sales property groups.
QString skuBlock(const QString &page)
{
    const QStringView amountEnd = u"<dl class=\"tb-amount tb-clearfix\">";
    QString block;
    // Layouts are recognised by their opening tag. A page with neither "tb-key" nor "tb-key
    // tb-key-sku" falls to the J_isku form, and all three stop at the Taobao amount list.
    if (has(page, u"<div class=\"tb-key\">"))
        block = TextBetween(page, u"<div class=\"tb-key\">", amountEnd);
    else if (!has(page, u"<div class=\"tb-key tb-key-sku\">"))
        block = TextBetween(page, u"<div id=\"J_isku\" class=\"tb-key tb-key-sku", amountEnd);
    else
        block = TextBetween(page, u"<div class=\"tb-key tb-key-sku\">", amountEnd);
    if (!Web::IsBlank(block))
        return block;
    // When the first cut is blank, the same starts are tried against the Tmall amount end, and the
    // J_isku start is tried without the sku class.
    block = firstBetween(page, {{u"<div class=\"tb-key\">", u"<dl class=\"tb-amount tm-clear\">"},
                                {u"<div id=\"J_isku\" class=\"tb-key", amountEnd}});
    if (!Web::IsBlank(block))
        return block;
    // Only these later layouts, and the one below, have &nbsp; turned into spaces.
    block = firstBetween(page, {{u"<DL class=\"tb-prop tm-sale-prop tm-clear", u"<DL class=\"tb-amount tm-clear\">"},
                                {u"<div class=\"tb-skin\">", u"<dl class=\"tb-amount"}});
    if (!Web::IsBlank(block))
        return nbspToSpace(block);
    block = TextBetween(page, u"<dt class=\"tb-property-type\">", u"<dl class=\"tb-amount");
    // The start marker is put back in front because the group patterns and value reads need to see
    // it.
    if (!Web::IsBlank(block))
        return nbspToSpace(QStringLiteral("<dt class=\"tb-property-type\">") + block);
    // When no block is found, the whole page is scanned for groups.
    return page;
}

// Each pattern is compiled once, as a static, and returned by reference. A block with neither
// sale-prop list class is matched by any ul carrying data-property.
const QRegularExpression &groupPattern(const QString &block)
{
    static const QRegularExpression tmall(QStringLiteral("<UL class\\=\\\"tm\\-clear J_TSaleProp\\ .*?<\\/UL>"),
                                          kRegexOptions);
    static const QRegularExpression taobao(QStringLiteral("\\<ul class\\=\\\"J\\_TSaleProp\\ .*?<\\/ul>"),
                                           kRegexOptions);
    static const QRegularExpression plain(QStringLiteral("<ul data-property=.*?<\\/ul>"), kRegexOptions);
    if (Web::ContainsText(block, u"<ul class=\"tm-clear j_tsaleprop "))
        return tmall;
    if (Web::ContainsText(block, u"<ul class=\"j_tsaleprop "))
        return taobao;
    return plain;
}

QString valuePictureUrl(const QString &value)
{
    QString url;
    // The picture is taken only from an inline background style. For example,
    // "url(//img/a.jpg_30x30.jpg)" gives "//img/a.jpg", the address without the thumbnail suffix.
    if (has(value, u"background:url(") || has(value, u"background: url(")) {
        url = TextBetween(value, u"url(", u"_30x30.jpg");
        if (Web::IsBlank(url)) {
            // When there is no thumbnail suffix, the text is cut at ".jpg" and the extension is
            // put back.
            url = TextBetween(value, u"url(", u".jpg");
            if (!Web::IsBlank(url))
                url += QStringLiteral(".jpg");
        }
    }
    // Both kinds of quote around the address are removed before it is made absolute.
    url.remove(u'"');
    url.remove(u'\'');
    return Web::AbsoluteUrl(url);
}

// Removes the SellProperties_Name entry of exactly this pid:vid (whole entry,
// so "1627207:1" never takes "1627207:12:..." with it).
void removeNameEntry(QString &names, const QString &pidVid)
{
    // The trailing colon keeps "9:1" from matching "9:12:". The ';' check keeps it from matching
    // inside "19:1:". With "19:1:A;9:1:B;", the hit at 1 is skipped and the hit at 7 is removed
    // through its ';', which leaves "19:1:A;". Only the first whole entry is removed.
    const QString needle = pidVid + u':';
    qsizetype from = 0;
    while (true) {
        const qsizetype at = names.indexOf(needle, from);
        if (at < 0)
            return;
        if (at == 0 || names.at(at - 1) == u';') {
            qsizetype end = names.indexOf(u';', at + needle.size());
            end = end < 0 ? names.size() : end + 1;
            names.remove(at, end - at);
            return;
        }
        from = at + 1;
    }
}

// Promotion section of the SKU data.
QString promotionSection(const QString &skuData)
{
    // Without a promotion key, the whole answer serves as the section.
    if (!has(skuData, u"\"promotion\":"))
        return skuData;
    // End markers are tried in order. When none follows, the rest of the answer after the key is
    // used.
    QString s = firstBetween(skuData, {{u"\"promotion\":", u"}},"}, {u"\"promotion\":", u"}]}"},
                                       {u"\"promotion\":", u"}}}"}});
    if (Web::IsBlank(s))
        s = TextBetween(skuData, u"\"promotion\":", QStringView());
    return s;
}

// Tries, in order, a price printed right after the key; then the entry's skuId inside the section;
// and when there is no skuId, or the section lacks it, the entry's first quoted string as the
// anchor. It returns an empty string when every step finds nothing.
QString promotionPrice(const QString &section, const QString &key, const QString &entry)
{
    const QString near = TextBetween(section, key, u"]");
    QString price = firstBetween(near, {{u"price:\"", u"\""}, {u"price\":\"", u"\""}});
    if (!Web::IsBlank(price))
        return Web::Trim(price);

    QString skuId = firstBetween(entry, {{u"\"skuId\":", u","}, {u"\"skuId\" : \"", u"\""},
                                         {u"\"skuId\":\"", u"\""}});
    skuId.remove(u'"');
    skuId = Web::Trim(skuId);
    if (skuId.isEmpty() || !section.contains(skuId)) {
        const QString firstQuoted = TextBetween(entry, u"\"", u"\"");
        if (firstQuoted.isEmpty())
            return {};
        QString part = TextBetween(section, firstQuoted, u"}");
        if (Web::IsBlank(part))
            part = TextBetween(section, firstQuoted, QStringView());
        return Web::Trim(firstBetween(part, {{u"\"price\":\"", u"\""}, {u"price:\"", u"\""}}));
    }
    // The skuId block in the areaSold form is read first for a limited-time price, then the
    // priceInfo block for a promotion-list or amount-limit price.
    const QString sold = TextBetween(section, QString(u'"' + skuId + QStringLiteral("\":{\"areaSold\"")),
                                     u"\"promType\"");
    price = TextBetween(TextBetween(sold, u"\"limitTime\"", u"\"promText\""), u"\"price\":\"", u"\"");
    if (!Web::IsBlank(price))
        return Web::Trim(price);
    const QString info = TextBetween(TextBetween(section, u"\"priceInfo\"", u"\"userInfo"),
                                     QString(u'"' + skuId + QStringLiteral("\":{\"")), u"}");
    QString tail = TextBetween(info, u"\"promotionList\":", QStringView());
    if (tail.isEmpty())
        tail = TextBetween(info, u"\"amountPromLimit\":", QStringView());
    return Web::Trim(TextBetween(tail, u"\"price\":\"", u"\""));
}

// The SKU data answer read as JSON: the promotion price and the stock of one
// combination (";pid:vid;...;" key, matched whole), decoded. No promotion list
// at all: nullopt, the answer may give prices in another form.
std::optional<QString> jsonPromotionPrice(const QJsonObject &data, const QString &key)
{
    // promoData may sit at any depth. A present promoData with nothing for this key returns an
    // empty string, not nullopt, so ParseSku does not fall back to the marker reading.
    const QJsonValue promoData = Web::FindJsonKey(data, u"promoData");
    if (!promoData.isObject())
        return std::nullopt;
    // The key is wrapped in ';' on both sides to match the answer's keys whole. The first
    // non-blank price in the list wins.
    for (const QJsonValue &p : promoData.toObject().value(u';' + key + u';').toArray()) {
        const QString price = Web::Trim(p.toObject().value(QLatin1String("price")).toString());
        if (!price.isEmpty())
            return price;
    }
    return QString();
}

QString jsonStock(const QJsonObject &data, const QString &key)
{
    // A missing dynStock or key gives an empty object here, and so an empty result.
    const QJsonObject own =
        Web::FindJsonKey(data, u"dynStock").toObject().value(QLatin1String("sku")).toObject().value(u';' + key + u';').toObject();
    // sellableQuantity is read before stock. The first of the two present as a number or string
    // decides the result.
    for (const char *name : {"sellableQuantity", "stock"}) {
        const QJsonValue v = own.value(QLatin1String(name));
        if (v.isDouble()) {
            // Whole counts only, as the text form reads them.
            const double n = v.toDouble();
            // For example, 12.7 gives "12", while -1 and 1e15 give an empty string.
            return n >= 0 && n < 1e15 ? QString::number(qint64(n)) : QString();
        }
        if (v.isString())
            return Markers::wholeNumber(v.toString());
    }
    return {};
}

// Colour pair first: "20549:x;1627207:y" -> "1627207:y;20549:x".
QString colourFirst(const QString &key)
{
    // The order changes only when both pairs are present and the size pair comes first. For
    // example, "20549:x;1627207:y;5:z" becomes "1627207:y;5:z;20549:x", because everything before
    // the colour pair moves to the end.
    if (!key.contains(u';'))
        return key;
    const qsizetype colour = key.indexOf(QStringLiteral("1627207:"));
    const qsizetype size = key.indexOf(QStringLiteral("20549:"));
    if (colour < 0 || size < 0 || size > colour)
        return key;
    QString before = key.left(colour);
    if (before.endsWith(u';'))
        before.chop(1);
    return key.mid(colour) + u';' + before;
}

} // namespace

QString LimitSkuValueName(QString name, int maxLen)
{
    // A maxLen below 1 skips the configured cut, but the cut to 20 still applies.
    if (maxLen >= 1) {
        while (name.size() > maxLen)
            name.chop(1);
        // A cut that leaves half of a double-byte pair behind drops it too.
        if (name.size() >= 2 && name.at(name.size() - 1).unicode() >= 181
            && name.at(name.size() - 2).unicode() < 180)
            name.chop(1);
    }
    return name.left(20);
}

SkuParseResult ParseSku(const QString &itemId, const QString &page, const QString &skuDataIn,
                        const SkuOptions &options)
{
    SkuParseResult r;
    App::SkuTexts &t = r.texts;

    QString skuData = skuDataIn;
    // Removing a multiterms block that contains prices keeps the later price markers from finding
    // its prices instead of the SKU's own.
    if (has(skuData, u"g_config.multiterms")) {
        const QString terms = TextBetween(skuData, u"g_config.multiterms", u"}]}");
        if (terms.contains(QStringLiteral("\"price\"")))
            skuData.replace(terms, QString());
    }

    // Property groups and their values.
    static const QRegularExpression valueWithData(QStringLiteral("<li data-value=\".*?<\\/li>"), kRegexOptions);
    static const QRegularExpression anyValue(QStringLiteral("<li.*?<\\/li>"), kRegexOptions);
    const QString block = skuBlock(page);
    auto groups = groupPattern(block).globalMatch(block);
    while (groups.hasNext()) {
        const QString group = groups.next().captured(0);
        const QString groupName = TextBetween(group, u" data-property=\"", u"\"");
        // When the group has any data-value items, only those are values; otherwise every li
        // counts.
        const QRegularExpression &valuePattern = has(group, u"<li data-value=\"") ? valueWithData : anyValue;
        auto values = valuePattern.globalMatch(group);
        while (values.hasNext()) {
            const QString value = values.next().captured(0);
            const QString lower = value.toLower();
            QString name;
            QString pidVid;
            // A value without a title or span still gives an id, but its name stays empty for the
            // entries added below.
            if (!lower.contains(QStringLiteral("title=")) && !lower.contains(QStringLiteral("<span>"))) {
                pidVid = TextBetween(value, u" data-value=\"", u"\"");
            } else {
                if (!lower.contains(QStringLiteral("title=")))
                    name = TextBetween(value, u"<span>", u"</span>");
                else
                    name = firstBetween(value, {{u"title=\"", u"\""}, {u"title=", u" "}});
                if (name.contains(u'&'))
                    name = Web::HtmlToText(name);
                pidVid = firstBetween(value, {{u"<li data-value=\"", u"\""}, {u" data-value=\"", u"\""}});
                // The length limit applies after HTML entities are decoded, so "&amp;" counts as
                // one character.
                name = LimitSkuValueName(name, options.SKUCustomValueLen);

                const QString url = valuePictureUrl(value);
                if (!url.isEmpty()) {
                    // The name is a file name: one safe path component.
                    QString base = options.ItemPicSep
                        ? safeFileName(itemId + u'_' + QString(pidVid).replace(u':', u'_'))
                        : Web::NewUniqueId(url);
                    t.sellPropertiesPic += App::SkuText::pictureEntry(base, pidVid);
                    r.pictures.append({url, base, pidVid});
                }
                // Values whose id contains this pid go to inputCustomCpv and never to
                // sellPropertiesName.
                if (pidVid.contains(QStringLiteral("148242406:")))
                    t.inputCustomCpv += App::SkuText::nameEntry(pidVid, name);
                else
                    t.sellPropertiesName += App::SkuText::nameEntry(pidVid, name);

                if (options.keepSingleValueEntries) {
                    // The single-value entry is found in the page by ";pid:vid;" in quotes, with a
                    // fallback that does not need the closing quote. Its stock defaults to "101"
                    // when blank.
                    QString own = TextBetween(page, QString(QStringLiteral("\";") + pidVid + QStringLiteral(";\"")), u"}");
                    if (own.isEmpty())
                        own = TextBetween(page, QString(QStringLiteral("\";") + pidVid + u';'), u"}");
                    if (!own.isEmpty()) {
                        const QString price = firstBetween(own, {{u"\"price\" : \"", u"\""}, {u"\"price\":\"", u"\""}});
                        QString stock = firstBetween(own, {{u"\"stock\" : \"", u"\""}, {u"\"stock\":\"", u"\""},
                                                           {u"\"stock\":", u","}, {u"\"stock\" : \r\n\"", u"\""}});
                        stock.remove(u'"');
                        stock = Web::Trim(stock);
                        if (stock.isEmpty())
                            stock = QStringLiteral("101");
                        t.priceQty += App::SkuText::priceQtyEntry(price, stock, pidVid);
                    }
                }
            }
            // Every matched value adds its group/value and id entries, including values without a
            // name.
            t.sellPropertiesStr += App::SkuText::groupValueEntry(groupName, name);
            t.sellPropertiesId += App::SkuText::idEntry(pidVid);
        }
    }

    // Combinations from the skuMap.
    QString map = firstBetween(page, {{u"\"skuMap\":", u"</div>"}, {u"\"skuMap\":", u"});"}, {u"skuMap", u"});"}});
    // Without a skuMap, the result holds only the group texts, with price 0 and stock 0.
    if (map.isEmpty())
        return r;
    map += QStringLiteral("});");

    static const QRegularExpression entryPattern(QStringLiteral("\\\"\\;.*?\\}"), kRegexOptions);
    const QString section = skuData.isEmpty() ? QString() : promotionSection(skuData);
    // A data answer that is JSON is read as JSON; an older script form by its markers.
    const std::optional<QJsonObject> dataJson = Web::JsonObjectOf(skuData);
    // Whether the answer carries stock is judged on its text, before and independently of reading
    // it as JSON.
    const bool dataHasStock = has(skuData, u"virtQuantity") || has(skuData, u"sellableQuantity");
    auto entries = entryPattern.globalMatch(map);
    while (entries.hasNext()) {
        const QString entry = entries.next().captured(0);
        // The key is the text between `";` and `;"`, for example "1627207:y;20549:x" after
        // reordering.
        QString key = colourFirst(TextBetween(entry, u"\";", u";\""));

        QString price = firstBetween(entry, {{u"\"price\":\"", u"\""}, {u"\"price\" : \"", u"\""},
                                             {u"\"price\" :\"", u"\""}});
        // An entry without its own price takes the lowest price seen so far. For the first entry
        // that is 0, formatted.
        if (Web::IsBlank(price))
            price = App::formatPrice(r.skuPrice);
        price = Web::Trim(price);
        if (!skuData.isEmpty()) {
            const std::optional<QString> fromJson = dataJson ? jsonPromotionPrice(*dataJson, key) : std::nullopt;
            // JSON answers without promoData, and non-JSON answers, use the marker reading of the
            // promotion section. A promotion price replaces the list price only when it is
            // non-empty and OrgPrice is off.
            const QString promo = fromJson ? *fromJson : promotionPrice(section, key, entry);
            if (!options.OrgPrice && !promo.isEmpty())
                price = promo;
        }
        bool ok = false;
        const double p = price.toDouble(&ok);
        // Only positive prices count. For example, prices 25, 19.9 and 0 leave skuPrice at 19.9,
        // and text that does not parse is ignored.
        if (ok && p > 0 && (p < r.skuPrice || r.skuPrice <= 0))
            r.skuPrice = p;

        QString stock;
        // Stock is read from the JSON when the answer parses; otherwise from the ";key;":{ block
        // by markers.
        if (dataHasStock && dataJson) {
            stock = jsonStock(*dataJson, key);
        } else if (dataHasStock) {
            const QString own = TextBetween(skuData, QString(QStringLiteral("\";") + key + QStringLiteral(";\":{")), u"}");
            stock = Markers::wholeNumber(firstBetween(own, {{u"\"stock\": \"", u"\""}, {u"\"sellableQuantity\":", u","}}));
        }
        // A fixed quantity replaces any stock read from the answer. Being at least 1, it also
        // skips the entry's own stock below.
        if (options.CustomSKUQuantity >= 1)
            stock = QString::number(options.CustomSKUQuantity);
        // An empty stock, or a stock of "0" from the answer, falls back to the entry's quoted,
        // bare and CRLF forms in turn, then to "101".
        if (stock.isEmpty() || stock == u"0") {
            stock = Web::Trim(firstBetween(entry, {{u"\"stock\" :\"", u"\""}, {u"\"stock\": \"", u"\""},
                                                   {u"\"stock\" : \"", u"\""}}));
            if (stock.isEmpty())
                stock = Markers::wholeNumber(firstBetween(entry, {{u"\"stock\" :", u"}"}, {u"\"stock\":", u"}"}}));
            if (stock.isEmpty())
                stock = Web::Trim(TextBetween(entry, u"\"stock\" : \r\n\"", u"\""));
            if (stock.isEmpty())
                stock = QStringLiteral("101");
        }

        // These combinations add nothing to priceQty or totalStock.
        if (stock == u"0" || stock == u"2") {
            removeNameEntry(t.sellPropertiesName, key);
            continue;
        }
        // A stock that does not parse as an integer adds 0.
        r.totalStock += stock.toInt();
        t.priceQty += App::SkuText::priceQtyEntry(price, stock, key);
    }
    // Every "-1:-1;" entry is removed, including those added by the single-value pass.
    t.priceQty.remove(QStringLiteral("-1:-1;"));
    return r;
}

} // namespace Taobao
