/*
 * Turns 1688 HTML into data by slicing text between markers. Most fields try several page markers
 * in order and take the first non-blank hit, with fixed fallbacks such as page 1, total 1,
 * quantity 100 and price 0. List and search pages yield ListEntry items cut from ItemArea. Offer
 * pages yield an Offer through ParseOffer, whose id also names the picture files. The service,
 * custom-area and browser description answers are each cleaned by their own function, and
 * JoinDescriptions merges the first two. Patterns are compiled once as function statics.
 */
#include "OfferParser.h"

#include "Hosts.h"
#include "download/SafePath.h"
#include "web/HtmlToText.h"
#include "web/JsonText.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <QRegularExpression>
#include <QUrl>
#include <initializer_list>

namespace Ali1688 {

using Web::ContainsText;
using Web::IndexOfText;
using Web::TextBetween;
using Web::Trim;

namespace {

// Page patterns: case-insensitive, "." crossing line breaks; compiled once.
QRegularExpression pattern(const char *text)
{
    QRegularExpression re(QString::fromUtf8(text),
                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // optimize compiles the pattern now, so each static pattern pays that cost only once.
    re.optimize();
    return re;
}

// Collects the whole match (capture 0) of every non-overlapping hit, in page order.
QStringList matches(const QString &text, const QRegularExpression &re)
{
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QString between(const QString &text, QAnyStringView start, QAnyStringView end)
{
    return Trim(TextBetween(text, start, end));
}

// Returns the first non-blank value, trimmed, or an empty string when all are blank.
QString firstOf(std::initializer_list<QString> values)
{
    for (const QString &v : values)
        if (!Web::IsBlank(v))
            return Trim(v);
    return {};
}

// The text after the first occurrence of `marker`; empty without it.
QString after(const QString &text, QAnyStringView marker)
{
    const qsizetype p = IndexOfText(text, marker);
    return p < 0 ? QString() : text.mid(p + marker.toString().size());
}

QString rendered(const QString &text)
{
    return text.contains(u'&') ? Web::HtmlToText(text) : text;
}

// The inner text of a table cell match ("<td ...>text</td>").
QString cellText(const QString &cell)
{
    // For "<td class=x>A</td>" this gives "A". It gives an empty string when there is no '>' or no
    // '<' after it.
    const qsizetype open = cell.indexOf(u'>');
    const qsizetype close = cell.lastIndexOf(u'<');
    return open < 0 || close <= open ? QString() : Trim(cell.mid(open + 1, close - open - 1));
}

QString absolute(const QString &address)
{
    QString url = Web::AbsoluteUrl(address);
    // "&amp;" is unescaped after the address is made absolute, so its query separators are plain
    // '&'.
    return url.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QList<ListEntry> entries(const QString &area, const QRegularExpression &re)
{
    QList<ListEntry> out;
    for (const QString &m : matches(area, re))
        out.append({absolute(TextBetween(m, u"<a href=\"", u"\"")), Trim(TextBetween(m, u"title=\"", u"\""))});
    return out;
}

bool tooLong(const QString &id)
{
    // Rejects an empty id or one of 16 or more characters. A 12-digit id passes.
    return id.isEmpty() || id.size() >= 16;
}

} // namespace

QString descServiceUrl(const QString &offerId)
{
    // The offer id is percent-encoded before it goes into the query.
    return kDescService + QStringLiteral("?offerId=") + QString::fromLatin1(QUrl::toPercentEncoding(offerId))
        + QStringLiteral("&callback=jQuery17207465487949737681_1346969652820");
}

bool isSearchAddress(const QString &url)
{
    // Only the host decides, compared without case, so the scheme and path do not matter.
    return QUrl(url).host().compare(kSearchHost, Qt::CaseInsensitive) == 0;
}

QString ShopAddressOfPage(const QString &page)
{
    // Tries the logo link first, then the form action cut at "/page/".
    QString address = between(page, u"<div class=\"logo\"><a href=\"", u"\"");
    if (address.isEmpty())
        address = between(page, u"<form target=\"_self\" action=\"", u"/page/");
    return address;
}

bool IsShopAddress(const QString &found)
{
    // Only the length is tested: more than 15 characters.
    return found.size() > 15;
}

QString ShopAddressOfLine(const QString &line)
{
    const QString host = TextBetween(line, u"://", u".com/");
    return host.isEmpty() ? QString() : QStringLiteral("http://") + host + QStringLiteral(".com");
}

QString ItemArea(const QString &page)
{
    QString area = page;
    static const QString windows = QStringLiteral("<div class=\"wp-offerlist-windows\">");
    static const QString supplier = QStringLiteral("<div class=\"supplierinfo-body \">");
    // Narrows to the part between the offer windows and the supplier info only when both are
    // present. It then takes the part inside header and footer, cut at the r-header, and falls
    // back to the whole page when that comes out empty.
    if (ContainsText(page, windows) && ContainsText(page, supplier)) {
        const QString part = TextBetween(page, windows, supplier);
        if (!part.isEmpty())
            area = part;
    }
    QString inner = TextBetween(area, u"<div class=\"m-header\">", u"<div class=\"m-footer\">");
    const qsizetype cut = IndexOfText(inner, u"<div class=\"r-header\">");
    if (cut >= 0)
        inner.truncate(cut);
    return inner.isEmpty() ? page : inner;
}

ListPage ParseListPage(const QString &page)
{
    ListPage p;
    // The text of the "current" link, between '>' and '<'. When it is not a number, the current
    // page is 1.
    p.currentText = Trim(TextBetween(TextBetween(page, u" class=\"current\" ", u"/a>"), u">", u"<"));
    bool ok = false;
    const int current = p.currentText.toInt(&ok);
    p.current = ok ? current : 1;
    const int total = between(page, u"<li>共<em class=\"page-count\">", u"</em>").toInt(&ok);
    p.total = ok ? total : 1;
    p.next = absolute(TextBetween(page, u"<a class=\"next\" href=\"", u"\""));
    static const QRegularExpression item = pattern("<div class=\"image\">.*?</div>");
    p.items = entries(ItemArea(page), item);
    return p;
}

SearchPage ParseSearchPage(const QString &page)
{
    SearchPage p;
    bool ok = false;
    const int total = between(page, u"data-total-page=\"", u"\"").toInt(&ok);
    p.total = ok ? total : 1;
    static const QRegularExpression item = pattern("<li class=\"sm-offer-item sw-dpl-offer-item.*?class=\"sm-offer-trade");
    p.items = entries(ItemArea(page), item);
    return p;
}

QString SearchPageUrl(const QString &firstUrl, int page)
{
    // The page number goes into the query: a "#beginPage=" fragment never
    // reaches the server, and every page would be the first.
    static const QRegularExpression begin(QStringLiteral("beginPage=\\d*"));
    QString url = firstUrl;
    // For page 3, "…?k=a" gains "&pageSize=20&tab=taoSearch&beginPage=3", and an address holding
    // "beginPage=2" becomes "beginPage=3".
    if (!url.contains(QLatin1String("beginPage=")))
        url += (url.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?"))
            + QStringLiteral("pageSize=20&tab=taoSearch&beginPage={page}");
    else
        url.replace(begin, QStringLiteral("beginPage={page}"));
    return url.replace(QStringLiteral("{page}"), QString::number(page));
}

QString OfferId(const QString &page)
{
    // Tries four markers in turn until one gives an id that is not empty and has fewer than 16
    // characters.
    QString id = between(page, u"<input type=\"hidden\" name=\"offerId\" value=\"", u"\"");
    if (tooLong(id))
        id = between(page, u"offer_id:\"", u"\"");
    if (tooLong(id))
        id = between(page, u"'offerid':'", u"'");
    if (tooLong(id))
        id = between(page, u"offerId=", u"&");
    return tooLong(id) ? QString() : id;
}

double OfferPrice(const QString &page)
{
    QString price = firstOf({TextBetween(page, u"'refPrice':'", u"'"),
                             TextBetween(page, u"<td class=bot><span class=\"de-pnum-ep\">", u"</span>元"),
                             TextBetween(page, u"<span class=\"de-pnum-ep\">", u"</span>元"),
                             TextBetween(page, u"<span class=\"de-pnum-ep\">", u"</span>")});
    // A price split over two spans, such as "12</span><span class=\"de-pnum\">.50", becomes
    // "12.50".
    price.remove(QStringLiteral("</span><span class=\"de-pnum\">"), Qt::CaseInsensitive);
    if (Web::IsBlank(price))
        price = between(page, u"\"price\":\"", u"\"");
    if (Web::IsBlank(price))
        price = TextBetween(TextBetween(page, u"<TR class=price>", u"</TR>"), u"\"price\":\"", u"\"");
    bool ok = false;
    const double v = Trim(price).toDouble(&ok);
    // An unparsable or negative price becomes 0.
    return ok && v >= 0 ? v : 0;
}

QString PriceRanges(const QString &page)
{
    static const QChar grave(u'`');
    // Pairs of begin:price joined by '`'. A priceRange of [[1,2.5],[10,2.0]] becomes
    // "1:2.5`10:2.0".
    QString ranges = Trim(TextBetween(page, u"\"priceRange\":[[", u"]],"));
    ranges.replace(QStringLiteral("],["), grave).replace(QStringLiteral("], ["), grave).replace(u',', u':');
    if (ranges.isEmpty()) {
        QStringList parts;
        // Without a priceRange array, the pairs come from the data-range attributes, and after
        // that from a single beginAmount and price.
        static const QRegularExpression range = pattern("data-range='\\{\"begin\":\".*?>");
        for (const QString &m : matches(page, range))
            parts << TextBetween(m, u"\"begin\":\"", u"\"") + u':' + TextBetween(m, u"\"price\":\"", u"\"");
        ranges = parts.join(grave);
    }
    if (ranges.isEmpty()) {
        const QString begin = between(page, u"'beginAmount':'", u"'");
        const QString price = between(page, u"\"price\":\"", u"\"");
        if (!begin.isEmpty() && !price.isEmpty())
            ranges = begin + u':' + price;
    }
    // A price written as a range keeps its low end.
    for (qsizetype dash = ranges.indexOf(u'-'); dash >= 0; dash = ranges.indexOf(u'-')) {
        // "1:2.5-3.0`10:2.0" loses "-3.0" and becomes "1:2.5`10:2.0". A dash in the last pair cuts
        // to the end of the text.
        const qsizetype end = ranges.indexOf(grave, dash);
        ranges.remove(dash, (end < 0 ? ranges.size() : end) - dash);
    }
    return ranges;
}

QStringList GalleryPictures(const QString &page, bool onlyOne)
{
    static const QRegularExpression quoted = pattern("<div class=\"vertical-img\">.*?</div>");
    static const QRegularExpression bare = pattern("<DIV class=vertical-img.*?</DIV>");
    QStringList blocks;
    // The quoted lower-case class is tried before the bare upper-case form.
    if (ContainsText(page, u"<div class=\"vertical-img\">"))
        blocks = matches(page, quoted);
    else if (ContainsText(page, u"<DIV class=vertical-img"))
        blocks = matches(page, bare);
    static const QString infixes[] = {QStringLiteral(".64x64"), QStringLiteral(".60x60"), QStringLiteral(".400x400"),
                                      QStringLiteral(".32x32"), QStringLiteral(".48x48")};
    QStringList out;
    for (const QString &block : blocks) {
        QString url = Trim(TextBetween(block, u" src=\"", u"\""));
        const QString lazy = Trim(TextBetween(block, u" data-lazy-src=\"", u"\""));
        // data-lazy-src wins when it is longer than src.
        if (lazy.size() > url.size())
            url = lazy;
        if (url.isEmpty() || url.contains(QLatin1String("310x310")))
            continue;
        // The address is cut just after ".jpg", and then the first size infix is removed.
        // "a.400x400.jpg" becomes "a.jpg".
        const qsizetype jpg = url.indexOf(QLatin1String(".jpg"), 0, Qt::CaseInsensitive);
        if (jpg >= 0)
            url.truncate(jpg + 4);
        for (const QString &infix : infixes)
            if (url.contains(infix)) {
                url.remove(url.indexOf(infix), infix.size());
                break;
            }
        // Duplicates are compared after this normalising. With onlyOne, the first picture kept
        // ends the loop.
        if (out.contains(url))
            continue;
        out << url;
        if (onlyOne)
            break;
    }
    return out;
}

QString OfferProperties(const QString &page)
{
    // Uses the common attributes table, then the ditto table, and otherwise the whole page.
    QString area = TextBetween(page, u"class=\"widget-custom offerdetail_common_attributes\"", u"</table>");
    if (area.isEmpty())
        area = TextBetween(page, u"class=\"widget-custom offerdetail_ditto_attributes\"", u"</table>");
    if (area.isEmpty())
        area = page;
    static const QRegularExpression feature = pattern("<td class=\"de-feature\">.*?</td>");
    static const QRegularExpression bareFeature = pattern("<TD class=de-feature>.*?</TD>");
    static const QRegularExpression value = pattern("<td class=\"de-value\">.*?</td>");
    static const QRegularExpression bareValue = pattern("<TD class=de-value>.*?</TD>");
    QStringList names;
    for (const QString &cell : matches(area, ContainsText(area, u"<td class=\"de-feature\">") ? feature : bareFeature)) {
        QString name = cellText(cell);
        const qsizetype colon = name.indexOf(u'：');
        const qsizetype paren = name.indexOf(u'（');
        // The name is cut at a full-width '（' unless that comes after the full-width colon.
        // "颜色（可选）" becomes "颜色", and the colon then turns into '='.
        if (paren >= 0 && (colon < 0 || paren > colon))
            name.truncate(paren);
        name.replace(u'：', u'=');
        names << Trim(rendered(name));
    }
    QStringList values;
    for (const QString &cell : matches(area, ContainsText(area, u"<td class=\"de-value\">") ? value : bareValue)) {
        QString value = rendered(cellText(cell));
        const qsizetype paren = value.indexOf(u'（');
        if (paren >= 0)
            value.truncate(paren);
        values << Trim(value);
    }
    QString text;
    // Names and values are paired by index. Names without a value are written alone, as in
    // "材质=棉;颜色;", and surplus values are dropped.
    for (int k = 0; k < names.size(); ++k)
        text += (k < values.size() ? names[k] + u'=' + values[k] : names[k]) + u';';
    text.remove(QStringLiteral("&yen;"));
    return text;
}

QString RetailPrice(const QString &page)
{
    QString v = firstOf(
        {TextBetween(TextBetween(page, u"<span class=\"d-title\">建议零售</span>", u"<span class=\"delivery-addr\">"),
                     u"<span class=\"fd-cny\">&yen;</span>", u"<"),
         TextBetween(after(page, u"<td class=\"de-feature\">建议零售价</td>"), u"<td class=\"de-value\">", u"</td>"),
         TextBetween(after(page, u"<TD class=de-feature>建议零售价</TD>"), u"<TD class=de-value>", u"</TD>"),
         TextBetween(page, u"\"retailPrice\":\"", u"\"")});
    // All three forms of the yen sign are removed from whichever source matched.
    v.remove(QStringLiteral("&yen;")).remove(QStringLiteral("&yen")).remove(u'￥');
    return Trim(v);
}

QString OfferTitle(const QString &page)
{
    return firstOf({TextBetween(page, u"<input type=\"hidden\" name=\"offerTitle\" value=\"", u"\""),
                    TextBetween(page, u"title=\"点击查看大图：", u"\""),
                    TextBetween(TextBetween(page, u"<div class=\"mod-detail-hd\" id=\"mod-detail-hd\">", u"</div>"),
                                u"<h1>", u"</h1>"),
                    TextBetween(page, u"<h1 class=\"d-title\">", u"</h1>"),
                    TextBetween(page, u"<H1 class=d-title>", u"</H1>")});
}

QString OfferFileId(const QString &page, const QDateTime &now)
{
    QString id = OfferId(page);
    // Without a usable offer id, the read time with milliseconds names the offer.
    if (id.isEmpty())
        id = now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    // The id names picture files.
    return Download::safeFileName(id, Download::kMaxIdBytes);
}

QString OfferCustomAreaUrl(const QString &page)
{
    const QString custom = Trim(TextBetween(page, u"data-tfs-url=\"", u"\""));
    // Only an address containing "http" counts; anything else means no custom area.
    return custom.contains(QLatin1String("http")) ? custom : QString();
}

bool LooksLikeOffer(const QString &page)
{
    // Any one of an id, a title or a positive price is enough.
    return !OfferId(page).isEmpty() || !OfferTitle(page).isEmpty() || OfferPrice(page) > 0;
}

Offer ParseOffer(const QString &page, const QString &url, bool onlyOnePic, const QDateTime &now)
{
    Offer o;
    App::ItemRecord &r = o.record;
    r.itemId = OfferFileId(page, now);
    r.itemUrl = url;
    r.auctionType = QStringLiteral("b");
    // toLongLong gives 0 when the catid is missing or not a number.
    r.category = between(page, u"'catid':'", u"'").toLongLong();
    bool ok = false;
    const int quantity = firstOf({TextBetween(page, u"<p class=\"d-can-sold\">(可售数量：<em id=\"dt-sku-can-sold\">", u"</em>"),
                                  TextBetween(page, u"\"canBookCount\":\"", u"\"")})
                             .toInt(&ok);
    r.quantity = ok ? quantity : 100;
    r.title = OfferTitle(page);
    r.price = OfferPrice(page);
    r.sellerName = between(TextBetween(page, u"<div class=\"company\">", u"</div>"), u"<span class=\"info\">", u"</span>");
    r.aliPriceRange = PriceRanges(page);
    r.aliUnit = between(page, u"'unit':'", u"'");
    r.aliPriceUnit = between(page, u"'priceUnit':'", u"'");
    // 2 when the page says the seller bears the shipping, otherwise 1.
    r.shippingOption = page.contains(QStringLiteral("卖家承担运费")) ? 2 : 1;

    o.gallery = GalleryPictures(page, onlyOnePic);

    // The SKU data stays the page's own fragments.
    QString props = TextBetween(page, u"\"skuProps\":[", u"]}],");
    // The props fragment normally ends at "]}],"; failing that, it is cut up to "skuMap". It is
    // then rewrapped with its key and closing brackets.
    if (props.isEmpty())
        props = TextBetween(page, u"\"skuProps\":[", u"\"skuMap\"");
    if (!props.isEmpty())
        r.sku.sellPropertiesStr = rendered(QStringLiteral("\"skuProps\":[") + props + QStringLiteral("]}]"));
    const QString map = TextBetween(page, u"\"skuMap\":{", u"}},");
    if (!map.isEmpty())
        r.sku.priceQty = rendered(QStringLiteral("\"skuMap\":{") + map + QStringLiteral("}}"));
    static const QRegularExpression imageUrl = pattern("\"imageUrl\":\".*?\"");
    // The SKU picture addresses are the imageUrl values inside that props fragment.
    for (const QString &m : matches(r.sku.sellPropertiesStr, imageUrl)) {
        const QString picture = Trim(TextBetween(m, u"\"imageUrl\":\"", u"\""));
        if (!picture.isEmpty())
            o.skuPictures << picture;
    }

    r.properties = OfferProperties(page);
    // The retail price is appended only when the attribute table lacked it.
    if (!r.properties.contains(QStringLiteral("建议零售价="))) {
        const QString retail = RetailPrice(page);
        if (!retail.isEmpty())
            r.properties += QStringLiteral(";建议零售价=") + retail + u';';
    }

    o.customAreaUrl = OfferCustomAreaUrl(page);
    return o;
}

QString ServiceDescription(const QString &answer)
{
    // The service wraps JSON in a script callback; anything else holds no description.
    const std::optional<QJsonObject> json = Web::JsonObjectOf(answer);
    return json ? json->value(QLatin1String("offerDesc")).toString() : QString();
}

QString CustomAreaDescription(const QString &answer)
{
    QString text = answer;
    // Escaped quotes are undone first, so the quoted markers below can match.
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    QString narrowed = TextBetween(text, u"offer_details={\"", u"\"};");
    if (narrowed.isEmpty())
        narrowed = TextBetween(text, u"var desc='", u"';");
    if (!narrowed.isEmpty())
        text = narrowed;
    // Leftover variable and content prefixes are removed, whether or not narrowing succeeded.
    text.remove(QStringLiteral("var desc='")).remove(QStringLiteral("\"content\":\"")).remove(QStringLiteral("content\":\""));
    return text;
}

QString JoinDescriptions(const QString &description, const QString &customArea)
{
    // An empty text is "contained" in any other; the other one is then all there is.
    if (Web::IsBlank(description))
        return customArea;
    // When either text contains the other, the service text is returned alone. For "A" and "AB",
    // the result is "A".
    if (description == customArea || description.contains(customArea) || customArea.contains(description))
        return description;
    return description + QStringLiteral("<br>") + customArea;
}

bool NeedsBrowserDescription(const QString &description)
{
    // True for a blank description or one containing the fixed notice text.
    return Web::IsBlank(description) || description.contains(QStringLiteral(" 亲，慢慢来，请先坐下来喝口水！"));
}

QString BrowserDescription(const QString &page)
{
    // The value is cut from the offerDesc key up to the next "success" key.
    QString d = Trim(TextBetween(page, u"\"offerDesc\":\"", u"\"success\":"));
    // The end marker is the next key: the value's closing quote and comma are not description.
    if (d.endsWith(QLatin1String("\",")))
        d.chop(2);
    d.remove(QStringLiteral(" 0;\\?"));
    d.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    d.replace(QStringLiteral("'\\\""), QStringLiteral("'"));
    d.replace(QStringLiteral("\\\"'"), QStringLiteral("'"));
    return d;
}

QString TitleOnlyId(const QString &url)
{
    // ".../offer/123.html" gives "123"; an address without that pattern gives an empty id.
    return Download::safeFileName(Trim(TextBetween(url, u"/offer/", u".html")), Download::kMaxIdBytes);
}

} // namespace Ali1688
