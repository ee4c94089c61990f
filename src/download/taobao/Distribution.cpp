/*
 * Parses the distribution market's list and item pages into entries and records. The list side
 * offers pageAddress, currentPage, totalPages and entries. The item side builds a record with
 * ParseDistributionItem and adds productId, mainPicture, galleryPictures and description;
 * RowRecord then fills in the row fields and passes the record through MarketRowRecord. Matching
 * uses literal markers through TextBetween or case-insensitive dot-all patterns, so a missing
 * block yields zeros and empty text rather than errors.
 */
#include "Distribution.h"

#include "SaveItem.h"
#include "download/MarketRecord.h"
#include "web/HtmlToText.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <QRegularExpression>

namespace Taobao::Distribution {

using Web::TextBetween;
using Web::Trim;

namespace {

// Compiles the pattern on every call. captured(0) is the whole match, so callers cut fields out of
// it again.
QList<QString> matches(const QString &text, const QString &pattern)
{
    const QRegularExpression rx(pattern, QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    QList<QString> out;
    for (auto it = rx.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// Text that does not parse after trimming gives the fallback, which is 0 unless the caller passes
// another.
int number(const QString &text, int fallback = 0)
{
    bool ok = false;
    const int n = Trim(text).toInt(&ok);
    return ok ? n : fallback;
}

qint64 category(const QString &page)
{
    QString crumbs = TextBetween(page, "<div class=\"crumbs\">", "</div>");
    if (Web::IsBlank(crumbs))
        crumbs = TextBetween(page, "<div id=\"ListPathLinks\"", "</div>");
    // Precedence: the number after the first '/' in the last category link of the crumbs comes
    // first. A category=item_ or cart_ parameter shorter than 13 characters replaces it, and catId
    // is used only when the result is still below 1. Example: a link ending "x/1234.htm" gives
    // 1234, unless the page has "category=item_567&", which gives 567.
    qint64 cat = 0;
    const QList<QString> links =
        matches(crumbs, QStringLiteral("<a href=\"") + QRegularExpression::escape(kCategoryBrowse) + QStringLiteral(".*?.htm"));
    if (!links.isEmpty()) {
        const QString t = TextBetween(links.last(), kCategoryBrowse, ".htm");
        cat = Trim(TextBetween(t + QStringLiteral(".htm"), "/", ".htm")).toLongLong();
    }
    QString fromCart = Trim(TextBetween(page, "category=item_", "&"));
    if (fromCart.isEmpty())
        fromCart = Trim(TextBetween(page, "category=cart_{loc}_", "&"));
    if (!fromCart.isEmpty() && fromCart.size() < 13)
        cat = fromCart.toLongLong();
    if (cat < 1) {
        const QString id = Trim(TextBetween(page, "catId=\"", "\""));
        if (!id.isEmpty())
            cat = id.toLongLong();
    }
    return cat;
}

double retailPrice(const QString &page)
{
    QString text = Trim(TextBetween(page, "零售价区间：</span><em>", "元"));
    if (text.isEmpty())
        text = Trim(TextBetween(page, "零售价：</span>", "元"));
    // A range ("12.00 - 15.00") is no price.
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0;
}

QString crumbTrail(const QString &page)
{
    const QString block = TextBetween(page, "<div id=\"ListPathLinks\">", "<li class=\"B\">宝贝详情</li>");
    QString out;
    // Each crumb's link text joins the trail with a comma after it, leaving out the all-items and
    // details crumbs: "A,B,".
    for (const QString &li : matches(block, QStringLiteral("<li>.*?</li>"))) {
        const QString name = Trim(TextBetween(li, "\">", "</a>"));
        if (!name.isEmpty() && name != QStringLiteral("所有宝贝") && name != QStringLiteral("宝贝详情"))
            out += name + u',';
    }
    return out;
}

QString attributes(const QString &page)
{
    // The attributes block ends at the description section when the page has one, and at the item
    // description otherwise. Pages without the attributes id fall back to the plain class, tried
    // against both ends.
    QString block;
    if (Web::ContainsText(page, "<div id=\"attributes\" class=\"attributes\">")) {
        const char *end = Web::ContainsText(page, "<div id=\"description\" class=\"box J_DetailSection\">")
                              ? "<div id=\"description\" class=\"box J_DetailSection\">"
                              : "<div class=\"content\" id=\"J_DivItemDesc\">";
        block = TextBetween(page, "<div id=\"attributes\" class=\"attributes\">", end);
    } else {
        block = TextBetween(page, "<div class=\"attributes\">", "<div class=\"content\" id=\"J_DivItemDesc\">");
        if (Web::IsBlank(block))
            block = TextBetween(page, "<div class=\"attributes\">", "<div id=\"description\" class=\"box J_DetailSection\">");
    }
    QString out;
    for (const QString &li : matches(block, QStringLiteral("<li.*?</li>"))) {
        const QString name = Trim(TextBetween(li, ">", ":"));
        // The value is taken after ": ", else after ":". A value that still holds markup is taken
        // again after "name:". Non-breaking spaces and quotes then become spaces.
        QString value = Trim(TextBetween(li, ": ", "</li>"));
        if (value.isEmpty())
            value = Trim(TextBetween(li, ":", "</li>"));
        if (value.contains(u'>'))
            value = Trim(TextBetween(li, name + u':', "</li>"));
        value.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
        value.replace(u'"', u' ');
        // One word gives one pair. Several words give one pair each, with "..." removed: "颜色: 黑 白"
        // becomes "颜色=黑;颜色=白;".
        if (!value.contains(u' ')) {
            if (!value.isEmpty())
                out += name + u'=' + value + u';';
            continue;
        }
        value.remove(QLatin1String("..."));
        for (const QString &part : value.split(u' ', Qt::SkipEmptyParts))
            if (!Trim(part).isEmpty())
                out += name + u'=' + Trim(part) + u';';
    }
    return out;
}

} // namespace

const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("taobao-fx");
        m.domains = {kHost};
        m.cookiePrefix = QStringLiteral("Cookie: hng=CN%7Czh-cn%7CCNY; ");
        m.itemCookies = {Web::CookieSource::List, Web::CookieSource::Browser, Web::CookieSource::Page};
        m.listCookies = {Web::CookieSource::List, Web::CookieSource::Browser, Web::CookieSource::Page};
        m.utf8Settings = {QStringLiteral("utf-8"), QStringLiteral("utf8")};
        m.utf8BodyMarks = {QByteArrayLiteral("charset=utf-8"), QByteArrayLiteral("charset=\"utf-8\"")};
        m.legacyCharset = QByteArrayLiteral("GBK");
        // The platform's pages are read as they come: no restriction markers,
        // and no failure goes to the browser.
        return m;
    }();
    return p;
}

// One policy, built on first use and shared by all callers.
const FetchPolicy &fetchPolicy()
{
    static const FetchPolicy policy;
    return policy;
}

// Example: "x?a=1&pagenum=2&b=3" with k 5 gives "x?a=1&pagenum=5", dropping what followed. "x"
// gives "x?pagenum=5", and "x?a=1" gives "x?a=1&pagenum=5".
QString pageAddress(const QString &address, int k)
{
    const qsizetype at = address.indexOf(QLatin1String("pagenum="));
    if (at >= 0)
        return address.left(at) + QStringLiteral("pagenum=") + QString::number(k);
    // An address with a query takes the page number as one more parameter.
    return address + (address.contains(u'?') ? QStringLiteral("&pagenum=") : QStringLiteral("?pagenum=")) + QString::number(k);
}

int currentPage(const QString &page)
{
    // Gives -1 when the page has no current-page marker or its text is not a number.
    return number(TextBetween(page, "<span class=\"page-cur\">", "</span>"), -1);
}

int totalPages(const QString &page)
{
    // The hidden input is looked for after the current-page marker when there is one, and anywhere
    // in the page otherwise; 0 when none parses.
    const QString block = Web::ContainsText(page, "<span class=\"page-cur\">")
                              ? TextBetween(page, "<span class=\"page-cur\">", "</div>")
                              : page;
    return number(TextBetween(block, "<input type=\"hidden\" value=\"", "\""));
}

QList<Entry> entries(const QString &page, const QString &site)
{
    QList<Entry> out;
    for (const QString &row : matches(page, QStringLiteral("<td class=\"cell\\-summary\">.*?<\\/tr>"))) {
        // Escaped ampersands are restored before the address is used, and relative addresses get
        // site in front.
        const QString href = Trim(TextBetween(row, "<a href=\"", "\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        if (href.isEmpty())
            continue;
        Entry e;
        e.url = href.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ? href : site + href;
        QString picture = TextBetween(row, "<img src=\"", "\"");
        // The thumbnail size suffixes are cut, so only the base picture address is kept.
        for (const char *s : {"_sum.jpg", "_80x80.jpg", "_160x160.jpg"})
            picture.remove(QLatin1String(s), Qt::CaseInsensitive);
        e.picture = Web::AbsoluteUrl(picture);
        e.title = Web::HtmlToText(TextBetween(row, "target=\"_blank\" title=\"\">", "</a>"));
        out << e;
    }
    return out;
}

App::ItemRecord ParseDistributionItem(const QString &page)
{
    App::ItemRecord r;
    r.resultCode = 0;
    r.errmsg = QStringLiteral("读取宝贝成功");
    r.title = Trim(TextBetween(page, "<div class=\"detail-title\">", "</h3>").remove(QLatin1String("<h3>"), Qt::CaseInsensitive));
    r.category = category(page);
    r.quantity = number(TextBetween(page, "产品库存：</span>", "件"));
    r.price = retailPrice(page);
    // Gives 2 when the page says the supplier pays freight, and 1 otherwise.
    r.shippingOption = page.contains(QStringLiteral("供应商承担运费")) ? 2 : 1;
    r.catPathStr = crumbTrail(page);
    r.properties = attributes(page);
    const QString keys = TextBetween(page, "<div class=\"tb-key\">", "<dl class=\"tb-amount tb-clearfix\">");
    // Each key's data-value adds "v;" to sellPropertiesStr, and adds "v:title;" to
    // sellPropertiesName when the key has a title.
    for (const QString &li : matches(keys, QStringLiteral("<li data-value=\".*?\">"))) {
        const QString v = TextBetween(li, "<li data-value=\"", "\"");
        r.sku.sellPropertiesStr += v + u';';
        if (Web::ContainsText(li, "title=\""))
            r.sku.sellPropertiesName += v + u':' + TextBetween(li, "title=\"", "\"") + u';';
    }
    return r;
}

QString productId(const QString &page)
{
    return Trim(TextBetween(page, "<input type=\"hidden\" name=\"product_id\" value=\"", "\" />"));
}

QString mainPicture(const QString &listPicture, const QString &page)
{
    QString picture = listPicture;
    // The list's picture wins; otherwise the selected thumbnail's data-src is used. The 310x310
    // suffix is cut either way.
    if (Web::IsBlank(picture))
        picture = TextBetween(page, "<li class=\" tab-selected  J_TriggerPic\" data-src=\"", "\" />");
    picture.remove(QLatin1String("_310x310.jpg"), Qt::CaseInsensitive);
    return Web::AbsoluteUrl(picture);
}

QStringList galleryPictures(const QString &page)
{
    QStringList out;
    // Empty without a gallery block. Each thumbnail address is cut after ".jpg", and its 40x40
    // size is swapped for 310x310.
    if (!Web::ContainsText(page, "<div class=\"gallery\">"))
        return out;
    for (const QString &li : matches(page, QStringLiteral("J_TriggerPic.*?<\\/li>"))) {
        QString src = TextBetween(li, "<img src=\"", "\"");
        const qsizetype jpg = src.indexOf(QLatin1String(".jpg"), 0, Qt::CaseInsensitive);
        if (jpg >= 0)
            src.truncate(jpg + 4);
        src.replace(QLatin1String("_40x40"), QLatin1String("_310x310"));
        out << Web::AbsoluteUrl(src);
    }
    return out;
}

QString description(const QString &page)
{
    return TextBetween(page, "<div class=\"combo-desc\">", "<div class=\"msg24 msg-cart\" id=\"J_AddSuccess\">");
}

// Takes r by value and returns the filled copy.
App::ItemRecord RowRecord(App::ItemRecord r, const QString &itemId, const QString &url, const QString &localPic,
                          const QString &picList, const QString &description, bool titleAndAddress)
{
    r.itemId = itemId;
    r.itemUrl = url;
    r.auctionType = QStringLiteral("b");
    // The title goes through RenderTitle. HTML entities in properties are decoded only when an '&'
    // is present.
    r.title = RenderTitle(r.title);
    if (r.properties.contains(u'&'))
        r.properties = Web::HtmlToText(r.properties);
    r.localPic = localPic;
    r.picList = picList;
    r.description = description;
    // pictUrl is emptied; the picture comes through localPic and picList.
    r.pictUrl.clear();
    // Kept aside because r is replaced by MarketRowRecord's result below.
    const QString valueIds = r.sku.sellPropertiesStr;
    r = Download::MarketRowRecord(r, titleAndAddress);
    // The page gives value ids and their names, not the group names that
    // SellpropertiesStr holds ("颜色分类=黑色;"): the ids go where ids belong.
    r.sku.sellPropertiesId = valueIds;
    r.sku.sellPropertiesStr.clear();
    return r;
}

} // namespace Taobao::Distribution
