/*
 * Reads the fields of a Taobao/Tmall item page by trying fixed text markers in turn, taking the
 * first one that yields text, because the site serves several page layouts. ParseItemPage is the
 * entry point: it applies the SKU skip and the shipping skip first, then reads title, shipping,
 * selling points, category, stock, location, properties, price and the description address. After
 * that it lets the parsed SKU data replace stock and price. The remaining functions find or unwrap
 * the follow-up answers (SKU data address, description script, mobile description, custom areas).
 * HasVisibleText and FinishDescription tidy the final description.
 */
#include "ItemParser.h"

#include "ItemHosts.h"
#include "PageMarkers.h"
#include "web/DescClean.h"
#include "web/Encoding.h"
#include "web/HtmlToText.h"
#include "web/JsonText.h"
#include "web/UrlUtils.h"

#include <QRegularExpression>

namespace Taobao {

using Markers::firstBetween;
using Markers::has;
using Web::IsBlank;
using Web::TextBetween;
using Web::Trim;

namespace {

// The lazy `.*?` with dot-all lets one entry pattern span line breaks and still end at the first
// closing tag.
constexpr auto kRegexOptions = QRegularExpression::CaseInsensitiveOption
    | QRegularExpression::DotMatchesEverythingOption;

bool isNonZeroNumber(const QString &text, qint64 *out)
{
    bool ok = false;
    const qint64 v = Trim(text).toLongLong(&ok);
    // Zero counts as no value, so callers go on to their next marker; "0" and "abc" both return
    // false and leave *out unchanged.
    if (ok && v != 0) {
        *out = v;
        return true;
    }
    return false;
}

QString decodeIfEscaped(const QString &text)
{
    if (!text.contains(QStringLiteral("\\u")))
        return text;
    bool ok = false;
    const QString decoded = Web::DecodeHexCodeUnits(text, &ok);
    return ok ? decoded : text;
}

void addEntry(QString &out, const QString &name, const QString &value)
{
    // Properties are joined as "name=value;" pairs, for example "color=red;".
    out += name + u'=' + value + u';';
}

} // namespace

QString ReadItemId(const QString &page)
{
    // Three markers are tried in order. The result is then cut at the first quote or '>' in case
    // the end marker lay further on; for example "item_id=123\">..." gives "123".
    QString id = firstBetween(page, {{u"<input type=\"hidden\" name=\"item_id\" value=\"", u"\" />"},
                                     {u"itemId:\"", u"\""},
                                     {u"item_id=", u"&"}});
    const qsizetype quote = id.indexOf(u'"');
    if (quote >= 0)
        id.truncate(quote);
    const qsizetype gt = id.indexOf(u'>');
    if (gt >= 0)
        id.truncate(gt);
    return Trim(id);
}

QString ReadTitle(const QString &page)
{
    QString title = TextBetween(page, u"<input type=\"hidden\" name=\"title\" value=\"", u"\" />");
    // A hidden-input title over 65 characters is dropped and looked for under the other markers.
    if (title.size() > 65)
        title.clear();
    QString header = TextBetween(page, u"<div class=\"detail-hd\">", u"</div>");
    if (IsBlank(header))
        header = TextBetween(page, u"<div class=\"tb-detail-hd\">", u"</div>");
    if (IsBlank(title))
        title = TextBetween(header, u"<h3>", u"</h3>");
    if (IsBlank(title))
        title = TextBetween(page, u"<h3 class=\"tb-main-title\" data-title=\"", u"\"");
    if (IsBlank(title))
        title = TextBetween(TextBetween(page, u"class=tb-main-title", u">"), u"data-title=\"", u"\"");
    if (IsBlank(title))
        title = TextBetween(TextBetween(page, u"<H1 data-spm=\"", u"/H1>"), u">", u"<");
    if (IsBlank(title))
        title = TextBetween(page, u"\"title\":\"", u"\"");
    if (IsBlank(title))
        title = TextBetween(page, u"<h3 class=\"tb-item-title\">", u"</h3>");
    // Text holding the breadcrumb label "当前位置：" is no title, so two further markers are tried.
    if (IsBlank(title) || title.contains(QStringLiteral("当前位置："))) {
        title = TextBetween(page, u"<h3 class=\"tb-main-title\">", u"</h3>");
        if (IsBlank(title) || title.contains(QStringLiteral("当前位置：")))
            title = TextBetween(page, u"\"title\":\"", u"\"");
    }
    if (IsBlank(title)) {
        title = TextBetween(header, u">", u"<");
        // A header holding only an ideographic space counts as no title.
        if (title == QStringLiteral("\u3000"))
            title.clear();
    }
    // The status span is removed before the last check, so a title made only of that span still
    // reaches the final marker.
    title.remove(QStringLiteral("<span class=\"tb-stuff-status\">代购</span>"));
    if (IsBlank(title))
        title = TextBetween(page, u"class=\"tb-main-title\" data-title=\"", u"\"");
    return Trim(title);
}

QString ReadSellingPoints(const QString &page)
{
    // Falls back from the lower-case header paragraph to the upper-case layout, then to the
    // subtitle classes.
    QString s = TextBetween(TextBetween(page, u"<div class=\"tb-detail-hd\">", u"</div>"), u"<p>", u"</p>");
    if (IsBlank(s))
        s = TextBetween(TextBetween(page, u"<DIV class=tb-detail-hd>", u"</DIV>"), u"<P>", u"</P>");
    if (IsBlank(s))
        s = firstBetween(page, {{u"<P class=newp>", u"</P>"}, {u"<p class=\"tb-subtitle\">", u"</p>"}});
    return Trim(s);
}

qint64 ReadCategoryId(const QString &page)
{
    qint64 id = 0;
    QString c = firstBetween(page, {{u"category=item_", u"&"}, {u"category=cart_{loc}_", u"&"}});
    // The first marker's text is trusted only at 12 characters or fewer.
    if (Trim(c).size() <= 12)
        isNonZeroNumber(c, &id);
    if (id > 0)
        return id;
    // Reset because the first try may have stored a negative number, which is not accepted as an
    // id.
    id = 0;
    if (isNonZeroNumber(TextBetween(page, u"catId=\"", u"\""), &id))
        return id;
    const Markers::Pair more[] = {{u"'categoryId':'", u"'"},
                                  {u"\"categoryId\":\"", u"\""},
                                  {u"categoryId:", u","},
                                  {u"category=", u"&"},
                                  {u"\"category=item%5f", u"&"}};
    for (const Markers::Pair &p : more) {
        if (isNonZeroNumber(TextBetween(page, p.first, p.second), &id))
            return id;
    }
    return 0;
}

int ReadQuantity(const QString &page)
{
    QString q = firstBetween(page, {{u"<input type=\"hidden\" name=\"allow_quantity\" value=\"", u"\" />"},
                                    {u"<span id=\"J_SpanStock\" class=\"tb-count\">", u"</span>"},
                                    {u"\"quantity\":", u","}});
    // A page without a stock marker gets 999; a marker with non-numeric text gets 0.
    if (IsBlank(q))
        return 999;
    bool ok = false;
    const int v = Trim(q).toInt(&ok);
    return ok ? v : 0;
}

double ReadPrice(const QString &page)
{
    QString p = firstBetween(page, {{u"<input type=\"hidden\" name=\"current_price\" value= \"", u"\""},
                                    {u"<strong id=\"J_StrPrice\" >", u"</strong>"},
                                    {u"'reservePrice' : '", u"'"},
                                    {u"'defaultItemPrice':'", u"'"},
                                    {u"<strong class=\"J_TotalPrice total-price \">", u"<"},
                                    {u"<strong class=\"J_originalPrice\">", u"<"},
                                    {u"discounted_price=\"", u"\""},
                                    {u"\"reservePrice\":\"", u"\""},
                                    {u"{\"price\":\"", u"\""},
                                    {u"<input name=\"current_price\" value=\"", u"\""},
                                    {u"price:", u","}});
    // A price range keeps its low end: "12.50-30.00" reads as 12.50; unparsable text gives 0.
    const qsizetype dash = p.indexOf(u'-');
    if (dash >= 0)
        p.truncate(dash);
    bool ok = false;
    const double v = Trim(p).toDouble(&ok);
    return ok ? v : 0.0;
}

int ReadShippingOption(const QString &page, const QString &skuData)
{
    // Returns 2 when the SKU data holds any of these five markers or the page holds one of the two
    // phrases, 1 otherwise; the free-shipping-only option keeps only 2.
    if (has(skuData, u"卖家承担运费") || has(skuData, u"免运费") || has(skuData, u"快递: 0.00")
        || has(skuData, u"\"postageFree\":true") || has(skuData, u"\\u514D\\u8FD0\\u8D39"))
        return 2;
    return has(page, u"卖家承担运费") || has(page, u"免运费") ? 2 : 1;
}

Location ReadLocation(const QString &page, const QString &skuData)
{
    Location l;
    const QString locus = TextBetween(TextBetween(page, u"<li class=\"locus\">", u"</li>"),
                                      u"<div class=\"right\">", u"</div>");
    if (!IsBlank(locus)) {
        // "浙江,杭州" gives province 浙江 and city 杭州; without a comma the whole text is the province.
        const qsizetype comma = locus.indexOf(u',');
        l.prov = comma < 0 ? locus : locus.left(comma);
        l.city = comma < 0 ? QString() : locus.mid(comma + 1);
        l.prov = Trim(l.prov);
        l.city = Trim(l.city);
    }
    if (IsBlank(l.prov))
        l.prov = TextBetween(page, u"\"prov\":\"", u"\"");
    if (IsBlank(l.city))
        l.city = TextBetween(page, u"\"city\":\"", u"\"");
    if (IsBlank(l.city)) {
        QString add = TextBetween(page, u"<SPAN id=J_deliveryAdd class=tb-deliveryAdd>", u"</SPAN>");
        // The delivery address has the province removed only when it is longer than 4 characters.
        if (add.size() > 4 && !l.prov.isEmpty())
            add.remove(l.prov);
        l.city = Trim(add);
    }
    l.prov = decodeIfEscaped(l.prov);
    l.city = decodeIfEscaped(l.city);
    // Still no city: sendCity comes from the SKU data, read as JSON when it parses and by its text
    // marker otherwise.
    if (IsBlank(l.city) && !skuData.isEmpty()) {
        const std::optional<QJsonObject> json = Web::JsonObjectOf(skuData);
        const QString s = Trim(json ? Web::FindJsonKey(*json, u"sendCity").toString()
                                    : decodeIfEscaped(TextBetween(skuData, u"\"sendCity\":\"", u"\"")));
        // Under 4 characters the first 2 are the province; "北京" alone becomes province and city
        // 北京. The two three-character provinces split after 3, and everything else after 2.
        if (s.size() < 4) {
            l.prov = s.left(2);
            l.city = s.mid(2);
            static const QStringList municipalities{QStringLiteral("北京"), QStringLiteral("上海"),
                                                    QStringLiteral("天津"), QStringLiteral("重庆")};
            if (l.city.isEmpty() && municipalities.contains(l.prov))
                l.city = l.prov;
        } else if (s.contains(QStringLiteral("黑龙江")) || s.contains(QStringLiteral("内蒙古"))) {
            l.prov = s.left(3);
            l.city = s.mid(3);
        } else {
            l.prov = s.left(2);
            l.city = s.mid(2);
        }
    }
    // The 省 and 市 suffixes are removed so values match across layouts; an empty province or city
    // then falls back to 北京, so neither is ever empty.
    l.prov.remove(QStringLiteral("省"));
    l.city.remove(QStringLiteral("市"));
    l.prov = Trim(l.prov);
    l.city = Trim(l.city);
    if (l.prov.isEmpty())
        l.prov = QStringLiteral("北京");
    if (l.city.isEmpty())
        l.city = QStringLiteral("北京");
    return l;
}

namespace {

QString attributeBlock(const QString &page)
{
    QString block;
    const QStringView idBlock = u"<div id=\"attributes\" class=\"attributes\">";
    const QStringView descBox = u"<div id=\"description\" class=\"box J_DetailSection\">";
    const QStringView divItemDesc = u"<div class=\"content\" id=\"J_DivItemDesc\">";
    // The attribute block ends at whichever description container the page carries, tried in this
    // order.
    if (has(page, idBlock)) {
        if (has(page, descBox))
            block = TextBetween(page, idBlock, descBox);
        else if (has(page, divItemDesc))
            block = TextBetween(page, idBlock, divItemDesc);
        else
            block = TextBetween(page, idBlock, u"<div class=\"content\" id=\"J_ItemDesc\">");
    } else {
        block = firstBetween(page, {{u"<div class=\"attributes\">", divItemDesc}, {u"<div class=\"attributes\">", descBox}});
    }
    if (IsBlank(block))
        block = TextBetween(page, u"<div id=\"attributes\"", u"<div id=\"description\"");
    // Last fallbacks: the upper-case layout and the plain attribute list, with &nbsp; turned into
    // spaces.
    if (IsBlank(block)) {
        block = firstBetween(page, {{u"<DIV id=attributes ", u"<DIV id=description"},
                                    {u"<ul class=\"attributes-list\">", u"</ul>"}});
        block.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    }
    return block;
}

QString dateEntry(const QString &block, const QString &name)
{
    // Takes the text from "name:" to the next </div> with spaces and line breaks removed; an empty
    // value adds nothing.
    QString v = TextBetween(block, QString(name + u':'), u"</div>");
    v.remove(u' ');
    v.remove(u'\r');
    v.remove(u'\n');
    return v.isEmpty() ? QString() : name + u'=' + v + u';';
}

} // namespace

QString ReadProperties(const QString &page)
{
    static const QRegularExpression anyEntry(QStringLiteral("<li.*?</li>"), kRegexOptions);
    static const QRegularExpression titledEntry(QStringLiteral("<li title=\".*?</li>"), kRegexOptions);
    static const QRegularExpression jsonEntry(QStringLiteral("\\{\\\"name\\\"\\:\\\".*?\\\"\\}"), kRegexOptions);

    const QString block = attributeBlock(page);
    const bool haveBlock = !IsBlank(block);
    QString out;
    // With an attribute block, every <li> in it is read; without one, only titled <li> entries
    // anywhere on the page.
    auto it = haveBlock ? anyEntry.globalMatch(block) : titledEntry.globalMatch(page);
    while (it.hasNext()) {
        const QString e = it.next().captured(0);
        // An entry with an ASCII colon splits on ':', any other entry on the full-width '：'.
        const bool ascii = e.contains(u':');
        const QString colon = ascii ? QStringLiteral(":") : QStringLiteral("：");
        const QString name = Trim(TextBetween(e, u">", colon));
        // A name the page also has as a `data-property` list is left out of the properties.
        if (!name.isEmpty() && page.contains(QStringLiteral("<ul data-property=\"") + name + QStringLiteral("\" ")))
            continue;
        QString value = firstBetween(e, {{u": ", u"</li>"}, {u":", u"</li>"}, {u"：", u"</li>"}});
        // A value that still holds markup is read again, starting right after the name and its
        // colon.
        if (value.contains(u'>'))
            value = TextBetween(e, QString(name + colon), u"</li>");
        value.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        value.replace(u'"', u' ');
        value = Trim(value);
        if (value.contains(QStringLiteral("&#")))
            value = Web::HtmlToText(value);
        // A value with spaces adds each word as its own pair, and then the whole value; "a b"
        // under name n gives "n=a;n=b;n=a b;".
        if (value.contains(u' ')) {
            QString words = value;
            words.remove(QStringLiteral("..."));
            for (const QString &w : words.split(u' ', Qt::SkipEmptyParts))
                addEntry(out, name, w);
        }
        if (!IsBlank(value))
            addEntry(out, name, value);
    }
    // JSON name/value objects are read only when no <li> entry gave anything.
    if (out.isEmpty()) {
        auto js = jsonEntry.globalMatch(page);
        while (js.hasNext()) {
            const QString e = js.next().captured(0);
            const QString name = TextBetween(e, u"\"name\":\"", u"\"");
            const QString value = TextBetween(e, u"\"value\":\"", u"\"");
            if (!IsBlank(name) && !IsBlank(value))
                addEntry(out, name, value);
        }
    }
    // The two date entries exist only in the attribute block.
    if (haveBlock) {
        out += dateEntry(block, QStringLiteral("生产日期"));
        out += dateEntry(block, QStringLiteral("进货日期"));
    }
    // The brand, when found, is put in front of all other pairs.
    const QString brand = Web::DecodeNumericEntities(TextBetween(page, u"\"brand\":\"", u"\""));
    if (!IsBlank(brand))
        out.prepend(QStringLiteral("品牌=") + brand + u';');
    return out;
}

QString ReadDescUrl(const QString &page)
{
    const QString bare = Hosts::descriptionAddress();
    const QString shortD = Hosts::descriptionShort();
    const QString hostMark = QStringLiteral("//") + Hosts::kDescription;

    QString d = TextBetween(page, u"\"apiItemDesc\":\"", u"\"");
    if (IsBlank(d) || !d.contains(QStringLiteral("http://"))) {
        d = bare + TextBetween(page, hostMark, u"'");
        const qsizetype quote = d.indexOf(u'"');
        if (quote >= 0)
            d.truncate(quote);
        // Nothing after the host leaves only the bare host, so the API value, the short prefix and
        // the script's src are tried in that order.
        if (d == bare) {
            const QString api = TextBetween(page, u"\"apiItemDesc\":\"", u"\"");
            const QString afterShort = TextBetween(page, shortD, u"'");
            if (!IsBlank(api))
                d = Web::AbsoluteUrl(api);
            else if (!IsBlank(afterShort))
                d = shortD + afterShort;
            else
                d = TextBetween(page, u"s.src =", u"';").remove(u'\'');
        }
    }
    d = Trim(d);
    if (d.startsWith(QStringLiteral("//")))
        d.prepend(QStringLiteral("http:"));
    // Still no usable address: descPath, with a scheme added when it has none.
    if (d.isEmpty() || d == bare || d == shortD) {
        d = Trim(TextBetween(page, u"\"descPath\":\"", u"\""));
        if (d.startsWith(QStringLiteral("//")))
            d.prepend(QStringLiteral("http:"));
        else if (!d.isEmpty() && !d.contains(QStringLiteral("http://")))
            d.prepend(QStringLiteral("http://"));
    }
    // The last fallback returns the page's inline description HTML instead of an address;
    // IsDescriptionAddress tells the two apart by spaces and '<'.
    if (d.isEmpty() || d == u"http://" || d == bare || d == shortD) {
        if (has(page, u"<!-- 酒店详情 -->"))
            d = TextBetween(page, u"<!-- 酒店详情 -->", u"<!-- 评价详情 start -->");
        else
            d = TextBetween(page, u"<!-- 宝贝详情:start -->", u"<!-- 宝贝详情:end -->");
    }
    return d;
}

QString SkuDataUrl(const QString &page)
{
    QString u = firstBetween(page, {{u"(function(){var b=\"", u"\""},
                                    {u"var b = \"", u"\""},
                                    {u"\"wholeSibUrl\":\"", u"\""},
                                    {u"\"initApi\" : \"", u"\""},
                                    {u"\"initApi\":\"", u"\""},
                                    {u"var sibUrl=\"", u"\""}});
    // With no marker found, the address is rebuilt from the detail service host, first as a
    // sib.htm query and then as any text after the host.
    if (IsBlank(u)) {
        const QString sib = Hosts::kDetailService + QStringLiteral("/json/sib.htm?");
        const QString tail = TextBetween(page, sib, u"\"");
        if (!IsBlank(tail))
            u = QStringLiteral("https://") + sib + tail;
    }
    if (IsBlank(u)) {
        const QString tail = TextBetween(page, Hosts::kDetailService, u"'");
        if (!IsBlank(tail))
            u = QStringLiteral("https://") + Hosts::kDetailService + tail;
    }
    u = Web::AbsoluteUrl(Trim(u));
    u.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    return Trim(u);
}

QString ReadStory(const QString &page)
{
    return TextBetween(page, u"g_config.cascadeData = ", u";");
}

QString ReadSellerNick(const QString &page)
{
    QString nick = firstBetween(page, {{u"<input type=\"hidden\" name=\"seller_nickname\" value=\"", u"\""},
                                       {u"sellerNick:\"", u"\""},
                                       {u"sellerNickName:\"", u"\""},
                                       {u"data-nick=\"", u"\""}});
    // A nick holding '%' has every '%' removed and the rest decoded as hex UTF-8 bytes.
    if (nick.contains(u'%'))
        nick = Web::HexUtf8Decode(nick.remove(u'%'));
    return Trim(nick);
}

MainPictures ReadMainPictures(const QString &page, const QString &listPicture, bool onlyOnePic,
                              bool autoResizeMainPic)
{
    MainPictures pics;
    // A picture from the list page wins over every marker on the item page.
    QString first = listPicture;
    if (IsBlank(first)) {
        const QString photo = TextBetween(page, u"<input type=\"hidden\" name=\"photo_url\" value= \"", u"\" />");
        if (!IsBlank(photo))
            first = Hosts::imageUploadPath() + Trim(photo);
    }
    if (IsBlank(first))
        first = firstBetween(page, {{u"id=\"J_ImgBooth\" src=\"", u"\""}, {u"id=\"J_ImgBooth\" data-src=\"", u"\""}});
    if (IsBlank(first))
        first = TextBetween(TextBetween(page, u"id=J_UlThumb", u"</UL>"), u"src=\"", u"\"");
    if (IsBlank(first))
        first = TextBetween(page, u"pic: \"", u"\"");
    pics.first = Web::PlainImageUrl(Web::AbsoluteUrl(first));

    // Without a gallery marker only `first` is filled and the gallery stays empty.
    if (!has(page, u"<div class=\"tb-pic tb-s") && !has(page, u"<div class=\"tb-gallery\">")
        && !has(page, u"<div class=\"tb-pic tb-"))
        return pics;

    static const QRegularExpression divPic(QStringLiteral("<div class=\"tb-pic tb-.*?<\\/div>"), kRegexOptions);
    static const QRegularExpression liPic(QStringLiteral("<li class=\"tb-pic tb-s.*?<\\/li>"), kRegexOptions);
    static const QRegularExpression liAny(QStringLiteral("<li class\\=\\\".*?<\\/li>"), kRegexOptions);
    static const QRegularExpression bgPic(QStringLiteral("style=\"background-image\\:url\\(.*?\">"), kRegexOptions);
    static const QRegularExpression liUpper(QStringLiteral("<LI\\ .*?<\\/LI>"), kRegexOptions);

    // The gallery section is searched when present, otherwise the whole page; the pattern is
    // chosen by which layout the subject shows.
    QString subject = TextBetween(page, u"<div class=\"tb-gallery\">", u"</form>");
    if (IsBlank(subject))
        subject = page;
    const QRegularExpression *pattern = nullptr;
    if (has(subject, u"<div class=\"tb-pic tb-")) {
        pattern = &divPic;
    } else if (has(subject, u"<li class=\"tb-pic tb-s")) {
        pattern = &liPic;
    } else {
        const QString thumbs = TextBetween(page, u"id=\"J_UlThumb\"", u"</ul>");
        if (!IsBlank(thumbs)) {
            subject = thumbs;
            pattern = &liAny;
        } else if (!has(page, u"id=J_UlThumb")) {
            pattern = &bgPic;
        } else {
            subject = TextBetween(page, u"id=J_UlThumb", u"</UL>");
            pattern = &liUpper;
        }
    }

    static const QStringList sizes{QStringLiteral("_40x40"), QStringLiteral("_60x60"), QStringLiteral("_60x60q90"),
                                   QStringLiteral("_40x40q90"), QStringLiteral("_50x50"), QStringLiteral("_240x240")};
    auto it = pattern->globalMatch(subject);
    // With onlyOnePic the loop body never runs, so `first` stays as found above.
    while (it.hasNext() && !onlyOnePic) {
        const QString m = it.next().captured(0);
        QString pic = TextBetween(m, u"<img src=\"", u"\"");
        if (pic.contains(QStringLiteral("loading.gif")))
            pic = TextBetween(m, u"data-ks-lazyload=\"", u"\"");
        else if (IsBlank(pic))
            pic = firstBetween(m, {{u"background-image:url(", u")"}, {u"<img data-src=\"", u"\""},
                                   {u"<IMG src=\"", u"\""}});
        // Thumbnail size suffixes either become _600x600 or are removed with ".jpg":
        // "a.jpg_60x60.jpg" gives "a.jpg_600x600.jpg" or "a.jpg".
        for (const QString &s : sizes) {
            if (autoResizeMainPic)
                pic.replace(s, QStringLiteral("_600x600"));
            else
                pic.remove(s + QStringLiteral(".jpg"));
        }
        // PlainImageUrl would strip the requested "_600x600" size again.
        pic = autoResizeMainPic ? Web::AbsoluteUrl(pic) : Web::PlainImageUrl(Web::AbsoluteUrl(pic));
        // An entry without a picture has nothing to fetch or name.
        if (pic.isEmpty())
            continue;
        pics.gallery << pic;
    }
    // The first gallery picture replaces `first`, even one taken from the list page.
    if (!pics.gallery.isEmpty())
        pics.first = pics.gallery.first();
    return pics;
}

bool IsDescriptionAddress(const QString &descUrl)
{
    // An address holding a space or '<' is inline HTML from ReadDescUrl's last fallback.
    return descUrl.contains(Hosts::descriptionShort()) && !descUrl.contains(u' ') && !descUrl.contains(u'<');
}

QString DescriptionFromScript(const QString &answer)
{
    // Removes either "var desc=" wrapper and every backslash, then chop(2) drops the closing two
    // characters: "var desc='<p>x</p>';" gives "<p>x</p>".
    QString d = answer;
    d.remove(QStringLiteral("var desc='"));
    d.remove(QStringLiteral("var desc= '"));
    d.remove(u'\\');
    d.chop(2);
    return d;
}

namespace {

// Skips from `from` past the end marker (case-insensitive); the text's end when missing.
qsizetype skipPast(const QString &html, qsizetype from, QStringView end)
{
    const qsizetype at = Web::IndexOfText(html, end, from);
    // An unterminated end marker skips to the end of the text.
    return at < 0 ? html.size() : at + end.size();
}

bool isNameStart(QChar c)
{
    // Only ASCII letters, '_' and ':' may start a name; digits, '-' and '.' may follow.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Past a strictly well-formed tag ("<" already read at i - 1): a name, then
// attributes with quoted or plain values, then ">". -1 for anything else, so
// the caller leaves odd markup to the renderer.
qsizetype strictTagEnd(const QString &html, qsizetype i)
{
    const qsizetype n = html.size();
    auto spaces = [&] {
        const qsizetype from = i;
        while (i < n && (html.at(i) == u' ' || html.at(i) == u'\t' || html.at(i) == u'\n' || html.at(i) == u'\r'))
            ++i;
        return i > from;
    };
    // A leading '/' lets closing tags pass the same check.
    if (i < n && html.at(i) == u'/')
        ++i;
    // The tag name must start with an ASCII letter, so "< b" and "<1" are refused.
    if (i >= n || !html.at(i).isLetter() || html.at(i).unicode() > 127)
        return -1;
    while (i < n && isNameChar(html.at(i)))
        ++i;
    while (true) {
        const bool gap = spaces();
        if (i >= n)
            return -1;
        if (html.at(i) == u'>')
            return i + 1;
        if (html.at(i) == u'/' && i + 1 < n && html.at(i + 1) == u'>')
            return i + 2;
        // An attribute needs white space before it, so `<a href="x"title="y">` is refused.
        if (!gap || !isNameStart(html.at(i)))
            return -1;
        while (i < n && isNameChar(html.at(i)))
            ++i;
        spaces();
        if (i < n && html.at(i) == u'=') {
            ++i;
            spaces();
            if (i >= n)
                return -1;
            const QChar q = html.at(i);
            if (q == u'"' || q == u'\'') {
                // A quoted value must close and may not hold '<' or '>'.
                const qsizetype close = html.indexOf(q, i + 1);
                if (close < 0)
                    return -1;
                const QStringView value = QStringView(html).mid(i + 1, close - i - 1);
                if (value.contains(u'<') || value.contains(u'>'))
                    return -1;
                i = close + 1;
            } else {
                const qsizetype from = i;
                while (i < n && !html.at(i).isSpace() && html.at(i) != u'>' && html.at(i) != u'"'
                       && html.at(i) != u'\'' && html.at(i) != u'<' && html.at(i) != u'=' && html.at(i) != u'`')
                    ++i;
                // An empty unquoted value, as in `a= >`, is refused.
                if (i == from)
                    return -1;
            }
        }
    }
}

} // namespace

bool HasVisibleText(const QString &html, int atLeast)
{
    // Anything the renderer may treat its own way: leave it to the renderer.
    static const QStringView unsure[] = {u"<![", u"<textarea", u"<select", u"<noscript", u"<template",
                                         u"<iframe", u"<object", u"<frame", u"<math", u"<svg",
                                         u"<script", u"<style", u"<head", u"<title", u"<?"};
    // A NUL character, any of the listed constructs, or any tag strictTagEnd refuses makes the
    // answer false, so the caller falls back to its own text test.
    if (html.contains(QChar(0)))
        return false;
    for (QStringView u : unsure) {
        if (Web::ContainsText(html, u))
            return false;
    }
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        const QChar c = html.at(i);
        if (c == u'<') {
            const QStringView rest = QStringView(html).mid(i);
            if (rest.startsWith(u"<!--")) {
                // Comments are skipped whole, and an unclosed comment skips to the end.
                i = skipPast(html, i + 4, u"-->");
            } else {
                i = strictTagEnd(html, i + 1);
                if (i < 0)
                    return false;
            }
        } else if (c == u'&') {
            // An entity renders as one character at most; not counted.
            const qsizetype semi = html.indexOf(u';', i);
            // "&amp;" is skipped whole; a '&' with no ';' within 10 characters skips only the '&',
            // and the text after it is counted.
            i = (semi < 0 || semi - i > 10) ? i + 1 : semi + 1;
        } else {
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                return false;
            // Only letters and digits count: with atLeast 6, "<p>Hello!</p>" reaches 5 and gives
            // false, while "abc123" gives true.
            if (c.isLetterOrNumber() && ++count >= atLeast)
                return true;
            ++i;
        }
    }
    return false;
}

QString FinishDescription(QString d, bool autoDelRecommend, bool descAddTitle, const QString &title)
{
    d = Trim(d);
    static const QStringList prefixes{QStringLiteral("src=\""), QStringLiteral("src='"), QStringLiteral("src="),
                                      QStringLiteral("background=\""), QStringLiteral("background="),
                                      QStringLiteral("background='")};
    for (const QString &p : prefixes)
        d.replace(p + QStringLiteral("//"), p + QStringLiteral("http://"));
    d.replace(QStringLiteral("https://"), QStringLiteral("http://"), Qt::CaseInsensitive);
    if (autoDelRecommend)
        d = Web::DelRecommendStr(d);
    if (d.endsWith(u'\''))
        d.chop(1);
    // The title is added only when both tests find fewer than 6 visible characters; HasVisibleText
    // also says false for odd markup, leaving the decision to HtmlToText.
    if (descAddTitle && !HasVisibleText(d, 6) && Web::HtmlToText(d).size() < 6)
        d += QStringLiteral("\r\n<br><br>") + title;
    return d;
}

bool HasWirelessDesc(const QString &answer)
{
    // Any one of the three markers shows the answer carries a mobile description.
    return has(answer, u"mmary\":[\"") || has(answer, u"\"pages\":[\"") || has(answer, u"wdescContent");
}

namespace {

// The strings of a JSON array, joined.
QString joinedStrings(const QJsonValue &array, const QString &separator)
{
    QStringList parts;
    for (const QJsonValue &v : array.toArray())
        if (v.isString())
            parts << v.toString();
    return parts.join(separator);
}

} // namespace

QString WirelessDescFromAnswer(const QString &answer)
{
    QString summary;
    QString pages;
    // The service answers JSON; the mobile item page asked first may carry
    // the same arrays inside a script, read by their markers.
    if (const std::optional<QJsonObject> json = Web::JsonObjectOf(answer)) {
        const QJsonValue content = Web::FindJsonKey(*json, u"wdescContent");
        // The wdescContent object is used when present, otherwise the whole answer.
        const QJsonValue root = content.isObject() ? content : QJsonValue(*json);
        summary = joinedStrings(Web::FindJsonKey(root, u"summary"), QStringLiteral(" "));
        pages = joinedStrings(Web::FindJsonKey(root, u"pages"), QString());
    } else {
        summary = TextBetween(answer, u"\"summary\":[\"", u"\"]");
        pages = TextBetween(answer, u"\"pages\":[\"", u"\"]");
        // Marker reading joins the page strings by removing the "\",\"" separators between them.
        pages.remove(QStringLiteral("\",\""));
    }
    QString out;
    if (!IsBlank(summary))
        out = QStringLiteral("<shortDesc>") + summary + QStringLiteral("</shortDesc>");
    // Only when no full address appears do protocol-relative links after '>' and at the very start
    // get "http:".
    if (!pages.contains(QStringLiteral("://"))) {
        pages.replace(QStringLiteral(">//"), QStringLiteral(">http://"));
        if (pages.startsWith(QStringLiteral("//")))
            pages.prepend(QStringLiteral("http:"));
    }
    return out + pages;
}

namespace {

// Script-escaped HTML of the custom areas to plain HTML.
QString unescapeArea(QString text, bool decodeUnicode)
{
    // Escaped \r, \n and \t sequences are removed before the optional unicode decode; leftover
    // backslashes go afterwards, then image sources are updated.
    text.remove(QStringLiteral("\\r"));
    text.remove(QStringLiteral("\\n"));
    text.remove(QStringLiteral("\\t"));
    if (decodeUnicode)
        text = Web::DecodeUnicodeEscapes(text);
    text.remove(u'\\');
    return Web::UpdateImgSrc(text);
}

} // namespace

QString CustomAreaUrl(const QString &page)
{
    // The async_dc setting is read from the Hub.config call, or from the next '}' after the bare
    // name.
    QString s = TextBetween(page, u"Hub.config.set('async_dc'", u");");
    if (IsBlank(s))
        s = TextBetween(page, u"async_dc", u"}");
    QString url = TextBetween(s, u"api: '", u"'");
    if (IsBlank(url)) {
        const QString tail = TextBetween(s, u"'//", u"'");
        if (!IsBlank(tail))
            url = QStringLiteral("https://") + tail;
    }
    return Web::AbsoluteUrl(url);
}

QString CustomAreaFromAnswer(const QString &unzipped)
{
    // The markers carry escaped quotes because the answer is still script text at this point;
    // unicode decoding is off here.
    return unescapeArea(TextBetween(unzipped, u"data-title=\\\"自定义内容区\\\"  >",
                                    u"<script type=\\\"text/javascript\\\">"),
                        false);
}

QString AsyncAreaParam(const QString &page)
{
    return Trim(TextBetween(page, QString(Hosts::kAsyncContent + QStringLiteral("/asyn.htm?p=")), u"'"));
}

QString AsyncAreaFromAnswer(const QString &answer)
{
    return unescapeArea(TextBetween(answer, u"\\u81EA\\u5B9A\\u4E49\\u5185\\u5BB9\\u533A", u"<script type="), true);
}

QString BottomRightUrl(const QString &page)
{
    return Web::AbsoluteUrl(TextBetween(page, u"\"fetchDcUrl\":\"", u"\""));
}

QString BottomRightFromAnswer(const QString &answer)
{
    QString part = TextBetween(answer, u"\"DcBottomRight\":{", u"},");
    part.remove(QStringLiteral("\"html\":\""));
    return unescapeArea(part, true);
}

bool LooksLikeItemPage(const QString &page)
{
    // Any one of id, title or a positive price is enough.
    return !ReadItemId(page).isEmpty() || !ReadTitle(page).isEmpty() || ReadPrice(page) > 0;
}

bool SkipForSku(const QString &page, const ItemParseOptions &options)
{
    return options.NoSKUItem && Web::ContainsText(page, u"skuMap");
}

App::ItemRecord ParseItemPage(const QString &id, const QString &page, const QString &skuData,
                         const ItemParseOptions &options, SkuParseResult *skuOut)
{
    // The SKU skip is decided before anything else is read, so no title comes with it.
    if (SkipForSku(page, options))
        return App::ItemRecord::skipped(QStringLiteral("此宝贝有销售属性!"));

    App::ItemRecord r;
    r.title = ReadTitle(page);
    r.shippingOption = ReadShippingOption(page, skuData);
    // A shipping skip keeps the title, so the saver can name the item in its message.
    if (options.OnlyFreeShipping && r.shippingOption != 2)
        return App::ItemRecord::skipped(QStringLiteral("非包邮宝贝!"), r.title);

    r.sellingDesc = ReadSellingPoints(page);
    r.category = ReadCategoryId(page);
    r.quantity = ReadQuantity(page);
    const Location loc = ReadLocation(page, skuData);
    r.prov = loc.prov;
    r.city = loc.city;
    r.properties = ReadProperties(page);
    r.price = ReadPrice(page);
    r.descurl = ReadDescUrl(page);

    SkuParseResult sku = ParseSku(id, page, skuData, options.sku);
    r.sku = sku.texts;
    // SKU stock and price replace the page's values only when positive.
    if (sku.totalStock > 0)
        r.quantity = sku.totalStock;
    if (sku.skuPrice > 0)
        r.price = sku.skuPrice;
    r.story = ReadStory(page);
    r.errmsg = QStringLiteral("读取宝贝成功");
    // The SKU result goes to the caller only when asked for; ParseItem uses it for the SKU
    // pictures.
    if (skuOut)
        *skuOut = std::move(sku);
    return r;
}

} // namespace Taobao
