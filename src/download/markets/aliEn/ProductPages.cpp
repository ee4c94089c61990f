/*
 * Turns the site's list and product pages into values by cutting text between fixed markers and
 * matching a few regular expressions, so a missing marker yields an empty string or 0 rather than
 * an error. List pages give ListEntry links resolved against a site root by under(). Shop and
 * category pagers give page numbers and next addresses. A product page gives a Product holding its
 * record, main picture and gallery. No state is kept beyond compiled expressions in function-local
 * statics.
 */
#include "ProductPages.h"

#include "download/SafePath.h"
#include "web/TextUtils.h"

#include <QRegularExpression>
#include <QUrl>

namespace AliEn {

using Web::TextBetween;
using Web::Trim;

namespace {

// Case-insensitive, with dot matching newlines, so a block that spans lines still matches; the
// lazy .*? in callers stops each match at the first closing tag.
QRegularExpression pattern(const char *text)
{
    QRegularExpression re(QString::fromUtf8(text),
                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    re.optimize();
    return re;
}

// Every whole match (capture 0), in page order; empty when nothing matches.
QStringList matches(const QString &text, const QRegularExpression &re)
{
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QString between(QStringView text, QAnyStringView start, QAnyStringView end)
{
    return Trim(TextBetween(text, start, end));
}

// Non-numbers, zero and negatives all become 0, which callers read as not given; for example " 12
// " gives 12 and "-3" gives 0.
int number(const QString &text)
{
    bool ok = false;
    const int n = Trim(text).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// A link under a root: whole addresses stay, others go after the root.
QString under(const QString &root, const QString &link)
{
    // HTML-escaped ampersands in attributes are turned back before the address is built; an empty
    // link stays empty.
    const QString l = Trim(link).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (l.isEmpty())
        return {};
    if (l.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || l.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return l;
    if (l.startsWith(QLatin1String("//")))
        return (root.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? QStringLiteral("http:") : QStringLiteral("https:")) + l;
    QString r = root;
    while (r.endsWith(u'/'))
        r.chop(1);
    return r + (l.startsWith(u'/') ? l : u'/' + l);
}

} // namespace

QList<ListEntry> ListItems(const QString &page, const QString &pageUrl)
{
    // The root is the page's domainUrl script value when present, else the scheme and host of the
    // page's own address.
    QString root = between(page, u"domainUrl : \"", u"\"");
    if (root.isEmpty())
        root = CategoryRoot(pageUrl);
    // One entry per product-title block, even when its link or title is missing; that field is
    // then empty.
    static const QRegularExpression block = pattern("<div class=\"product-title\">.*?</div>");
    QList<ListEntry> out;
    for (const QString &m : matches(page, block))
        out.append({under(root, TextBetween(m, u"<a href=\"", u"\"")), between(m, u"title=\"", u"\"")});
    return out;
}

QString ShopPageUrl(const QString &shop, int page)
{
    QString base = Trim(shop);
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + QStringLiteral("productlist-%1.html?isGallery=Y").arg(page);
}

ShopPageAddress ParseShopPageUrl(const QString &url)
{
    static const QRegularExpression re(QStringLiteral("^(.*/)productlist-(\\d+)\\.html"));
    const QRegularExpressionMatch m = re.match(url);
    if (!m.hasMatch())
        return {url, 0};
    return {m.captured(1), m.captured(2).toInt()};
}

int PagerLabel(const QString &page)
{
    return number(TextBetween(page, u"<label class=\"ui-pager-label\">", u" "));
}

int TotalPages(const QString &page)
{
    return number(TextBetween(page, u"totalPages : ", u"}"));
}

QString CategoryRoot(const QString &line)
{
    // A line without a host gives empty; a missing scheme becomes http, and a port is added only
    // when the address names one (QUrl reports -1 otherwise).
    const QUrl url(Trim(line));
    if (url.host().isEmpty())
        return {};
    return (url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme()) + QStringLiteral("://") + url.host()
        + (url.port() > 0 ? u':' + QString::number(url.port()) : QString());
}

CategoryPage ParseCategoryPage(const QString &page, const QString &root)
{
    CategoryPage p;
    // The active number is the text between the first '>' and '<' inside the span marked active.
    p.active = number(TextBetween(TextBetween(page, u"<span class=\"ui-pagination-active\"", u"/span>"), u">", u"<"));
    p.next = under(root, TextBetween(page, u"<a class=\"ui-pagination-next\" href=\"", u"\""));
    return p;
}

QString CategoryNextPage(const CategoryPage &page, const QString &root, int k, int total)
{
    // A next link on the page wins; otherwise, while k is below total, page k+1 is built under the
    // root, so k 2 of 5 gives root + "/productlist-3.html?isGallery=Y". After the last page the
    // result is empty.
    if (!page.next.isEmpty())
        return page.next;
    if (k < total)
        return under(root, QStringLiteral("/productlist-%1.html?isGallery=Y").arg(k + 1));
    return {};
}

QString ProductFileId(const QString &page, const QDateTime &now)
{
    // The id comes from the first product address in the page, then from the script's 'id' value,
    // and last from the current time to the millisecond, so a page without an id still gets a file
    // name.
    QString id = between(page, u"com/product/", u"/");
    if (id.isEmpty())
        id = between(page, u"'id': '", u"'");
    if (id.isEmpty())
        id = now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    // The id names picture files.
    return Download::safeFileName(id, Download::kMaxIdBytes);
}

bool LooksLikeProduct(const QString &page)
{
    return !between(page, u"com/product/", u"/").isEmpty() || !between(page, u"'id': '", u"'").isEmpty()
        || !between(page, u"'subject': '", u"'").isEmpty();
}

double ProductPrice(const QString &page)
{
    // The FOB price cell's text between '$' and '/' comes first, then the itemprop price span.
    QString price = TextBetween(TextBetween(page, u"<th>FOB Price:</th>", u"</td>"), u"$", u"/");
    if (Web::IsBlank(price))
        price = TextBetween(page, u"<span itemprop=\"price\">", u"<");
    // A range keeps its low end.
    if (const qsizetype dash = price.indexOf(u'-'); dash >= 0)
        price.truncate(dash);
    // "$1,200.50-1,500 /" becomes "1,200.50" at the dash, then "1200.50", which parses to 1200.5;
    // text that fails to parse, or is negative, gives 0.
    price.remove(u',');
    bool ok = false;
    const double v = Trim(price).toDouble(&ok);
    return ok && v >= 0 ? v : 0;
}

Product ParseProduct(const QString &page, const QString &url, bool onlyOnePic, const QDateTime &now)
{
    Product p;
    App::ItemRecord &r = p.record;
    r.itemId = ProductFileId(page, now);
    r.itemUrl = url;
    r.title = between(page, u"'subject': '", u"'");
    // Every record of this site gets auction type b, quantity 599 and category 0; shipping option
    // 2 needs the free-shipping text on the page.
    r.auctionType = QStringLiteral("b");
    r.quantity = 599;
    r.category = 0;
    r.shippingOption = page.contains(QStringLiteral("免运费")) ? 2 : 1;
    r.price = ProductPrice(page);
    // The src of the first img with class pic; empty when there is none.
    p.mainPicture = between(TextBetween(page, u"<img class=\"pic\"", u"/>"), u"src=\"", u"\"");
    static const QRegularExpression thumb = pattern("<div class=\"thumb\">.*?</div>");
    // Thumbs without a src are skipped; with onlyOnePic the loop stops at the first usable one, so
    // the gallery holds at most one address.
    for (const QString &m : matches(page, thumb)) {
        const QString src = between(m, u"src=\"", u"\"");
        if (src.isEmpty())
            continue;
        p.gallery << src;
        if (onlyOnePic)
            break;
    }
    // The description runs from the detail module to the transaction-history pane; lazy-load
    // attributes become src so its pictures load without script.
    QString desc = Trim(TextBetween(page, u"<div class=\"mod-detail\">",
                                    u"<div class=\"ui-tab-pane transaction-history-content\" id=\"transaction-history\">"));
    r.description = desc.replace(QStringLiteral("data-lazyload="), QStringLiteral("src="));
    return p;
}

QString TitleOnlyId(const QString &url)
{
    // Read from the address, not the page: ".../product/123/x.html" gives "123". A missing marker
    // gives empty, not a safe name made from empty text.
    const QString id = between(url, u"product/", u"/");
    return id.isEmpty() ? QString() : Download::safeFileName(id, Download::kMaxIdBytes);
}

} // namespace AliEn
