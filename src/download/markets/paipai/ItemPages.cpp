/*
 * Reads PaiPai pages as plain text: single values come from marker pairs through TextBetween,
 * trimmed, and repeated blocks (list entries, property rows, quoted picture links) come from the
 * patterns built below. The list parsers give ListEntry rows with absolute links, the category
 * helpers build and read list page addresses, and ParseItem joins the item helpers into one record
 * plus its picture addresses.
 */
#include "ItemPages.h"

#include "Hosts.h"
#include "download/SafePath.h"
#include "web/TextUtils.h"

#include <QRegularExpression>
#include <QUrl>

namespace PaiPai {

using Web::TextBetween;
using Web::Trim;

namespace {

// Page patterns: case-insensitive, "." crossing line breaks; compiled once.
QRegularExpression pattern(const char *text)
{
    QRegularExpression re(QString::fromUtf8(text),
                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // optimize() compiles the pattern now instead of at its first match; callers keep the result
    // in a function-local static, so each pattern is built once.
    re.optimize();
    return re;
}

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

// A link of a page as an absolute address; empty stays empty.
QString resolved(const QString &pageUrl, const QString &link)
{
    // Hrefs carry "&amp;" for '&', so it is turned back before resolving, or the query parameters
    // would be wrong.
    const QString l = Trim(link).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (l.isEmpty())
        return {};
    return QUrl(pageUrl).resolved(QUrl(l)).toString();
}

int number(const QString &text, int fallback)
{
    bool ok = false;
    const int n = Trim(text).toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

QString AllItemsAddress(const QString &shopPage, const QString &line)
{
    const QString link = between(TextBetween(shopPage, u"<a title=\"查看全部商品\"", u">"), u"href=\"", u"\"");
    if (!link.isEmpty())
        return resolved(line, link);
    QString shop = Trim(line);
    while (shop.endsWith(u'/'))
        shop.chop(1);
    return shop + QStringLiteral("/0-0000000000-0-1-1-0-3-0-0-0/index.shtml?PTAG=40042.1.5");
}

CategoryAddress ParseCategoryAddress(const QString &address)
{
    CategoryAddress c;
    c.seller = between(address, u".com/", u"/");
    c.category = between(address, u"/0-", u"-");
    c.host = address.contains(kDomain, Qt::CaseInsensitive) ? kShopHost : kSecondShopHost;
    return c;
}

QString CategoryPageUrl(const CategoryAddress &category, int page)
{
    // The numbers come from the user's address: they go into the path encoded.
    auto part = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // Page 3 of seller 12345, category 678 gives host +
    // "/12345/0-678-0-1-3-40-0-0-0-0/index.shtml", which is the form CategoryPageNumber reads
    // back.
    return category.host
        + QStringLiteral("/{QQID}/0-{CatID}-0-1-{PageNO}-40-0-0-0-0/index.shtml")
              .replace(QLatin1String("{QQID}"), part(category.seller))
              .replace(QLatin1String("{CatID}"), part(category.category))
              .replace(QLatin1String("{PageNO}"), QString::number(page));
}

int CategoryPageNumber(const QString &pageUrl)
{
    // The page number is the fifth dash field, and the other fields must match literally, so the
    // all-items path built by AllItemsAddress gives 0.
    static const QRegularExpression re(QStringLiteral("/0-[^/-]*-0-1-(\\d+)-40-0-0-0-0/index\\.shtml"));
    const QRegularExpressionMatch m = re.match(pageUrl);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

CategoryPage ParseCategoryPage(const QString &page, const QString &pageUrl)
{
    CategoryPage p;
    p.total = number(TextBetween(page, u"搜到<strong>", u"</strong>"), -1);
    static const QRegularExpression item = pattern("<li commodityid=\".*?</div>");
    for (const QString &m : matches(page, item))
        p.items.append({resolved(pageUrl, TextBetween(m, u"<a href=\"", u"\"")), between(m, u"title=\"", u"\""), {}});
    return p;
}

int CategoryPageCount(int total)
{
    // Rounds up to whole pages of 40: 81 items give (81+39)/40 = 3 pages, 80 give 2, and 0 or -1
    // give 0.
    return total <= 0 ? 0 : (total + 39) / 40;
}

SearchPage ParseSearchPage(const QString &page, const QString &pageUrl)
{
    SearchPage p;
    const QString num = TextBetween(page, u"<span class=\"num\">", u"/span>");
    // For "<span class=\"num\">2/15</span>", current is read up to the slash (2), and total is
    // read from "2/15<" between the slash and '<' (15); missing text gives 0.
    p.current = number(TextBetween(page, u"<span class=\"num\">", u"/"), 0);
    p.total = number(TextBetween(num, u"/", u"<"), 0);
    static const QRegularExpression item = pattern("<div class=\"hproduct\" pos=\".*?<span class=\"promo");
    for (const QString &m : matches(page, item))
        p.items.append({resolved(pageUrl, TextBetween(m, u"tourl=\"", u"\"")), between(m, u"alt=\"", u"\""),
                        between(m, u"commId=\"", u"\"")});
    // The next link is the first href after the previous-page label and before the next-page
    // label; if there is none, next stays empty.
    p.next = resolved(pageUrl, TextBetween(TextBetween(page, u"</i>上一页</a>", u"</i>下一页</a>"), u"href=\"", u"\""));
    return p;
}

bool LooksLikeItem(const QString &page)
{
    return !between(page, u"<input type=\"hidden\" id=\"itemid\" name=\"itemid\" value=\"", u"\"").isEmpty()
        || !between(page, u"<input type=\"hidden\" name=\"sTitle\" value=\"", u"\"").isEmpty();
}

QString ItemFileId(const QString &page, const QDateTime &now)
{
    // If there is no itemid field, `now` down to the millisecond names the files.
    QString id = between(page, u"<input type=\"hidden\" id=\"itemid\" name=\"itemid\" value=\"", u"\"");
    if (id.isEmpty())
        id = now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    // The id names picture files.
    return Download::safeFileName(id, Download::kMaxIdBytes);
}

double ItemPrice(const QString &page)
{
    QString price = between(page, u"<input type=\"hidden\" name=\"Price\" value=\"", u"\"");
    const QString current =
        between(TextBetween(page, u"id=\"commodityCurrentPrice\"", u"</em>"), u"defaultVal=\"", u"\"");
    if (!current.isEmpty())
        price = current;
    // A range in the current price keeps its high end.
    if (const qsizetype dash = price.indexOf(u'-'); dash >= 0)
        price = Trim(price.mid(dash + 1));
    // "12.50-30.00" becomes 30.0; text that is not a number, or a negative value, gives 0.
    bool ok = false;
    const double v = price.toDouble(&ok);
    return ok && v >= 0 ? v : 0;
}

QString ItemProperties(const QString &page)
{
    // Two layouts of the attribute block are tried, pp_attributes first; if neither is found, the
    // result is empty.
    QString area = TextBetween(page, u"<div class=\"pp_attributes\" id=\"fosummary\">", u"</ul>");
    if (area.isEmpty())
        area = TextBetween(page, u"<div class=\"attributes\" id=\"fosummary\">", u"</ul>");
    static const QRegularExpression li = pattern("<li.*?</li>");
    QString text;
    for (const QString &m : matches(area, li)) {
        QString name;
        QString value;
        // A row with an attrValue span takes its first span as the name; other rows take <em> as
        // the name and the first span's text as the value.
        if (Web::ContainsText(m, u"<span class=\"attrValue\">")) {
            name = TextBetween(m, u"<span>", u"</span>");
            value = TextBetween(TextBetween(m, u"class=\"attrValue\"", u"span>"), u">", u"<");
        } else {
            name = TextBetween(m, u"<em>", u"</em>");
            value = TextBetween(TextBetween(m, u"<span", u"span>"), u">", u"<");
        }
        // Full-width colons are removed from names, so a row "颜色：" with value "红" adds "颜色=红;".
        name.remove(u'：');
        text += Trim(name) + u'=' + Trim(value) + u';';
    }
    return text;
}

QStringList ItemPictures(const QString &page, bool onlyOne)
{
    static const QRegularExpression quoted = pattern("\"https?://.*?\"");
    QStringList out;
    for (const QString &m : matches(TextBetween(page, u"picList:[[", u"]"), quoted)) {
        // The surrounding quotes are cut off; a repeated address is kept once, in first-seen
        // order, and onlyOne stops after the first address kept.
        const QString url = Trim(m.mid(1, m.size() - 2));
        if (url.isEmpty() || out.contains(url))
            continue;
        out << url;
        if (onlyOne)
            break;
    }
    return out;
}

Item ParseItem(const QString &page, const QString &url, bool onlyOnePic, const QDateTime &now)
{
    Item item;
    App::ItemRecord &r = item.record;
    r.itemId = ItemFileId(page, now);
    r.itemUrl = url;
    r.auctionType = QStringLiteral("b");
    // Stock is commodityCount when it is a number, else canBookCount, else 100.
    r.quantity = number(between(page, u"commodityCount:\"", u"\""), -1);
    if (r.quantity < 0)
        r.quantity = number(between(page, u"\"canBookCount\":\"", u"\""), 100);
    r.title = between(page, u"<input type=\"hidden\" name=\"sTitle\" value=\"", u"\"");
    r.price = ItemPrice(page);
    // Shipping option is 2 when the page mentions free shipping (免运费) anywhere, otherwise 1.
    r.shippingOption = page.contains(QStringLiteral("免运费")) ? 2 : 1;
    // The stock string runs to the tag's end: its closing quote is no stock.
    QString stock = between(page, u"<input type=\"hidden\" name=\"stockString\" id=\"stockString\" value=\"", u"/>");
    if (stock.endsWith(u'"'))
        stock.chop(1);
    r.sku.sellPropertiesStr = stock;
    r.properties = ItemProperties(page);
    r.description = TextBetween(page, u"<!--商品描述-->", u"<!-- s 尺码表 -->");
    item.pictures = ItemPictures(page, onlyOnePic);
    return item;
}

QString TitleOnlyId(const QString &url)
{
    QString id = between(url, u"/offer/", u".html");
    if (id.isEmpty()) {
        // For addresses without "/offer/", the id is everything after the first ".com/" in any
        // case; with no ".com/" the id is empty.
        const qsizetype com = url.indexOf(QLatin1String(".com/"), 0, Qt::CaseInsensitive);
        id = com < 0 ? QString() : Trim(url.mid(com + 5));
    }
    return id.isEmpty() ? QString() : Download::safeFileName(id, Download::kMaxIdBytes);
}

} // namespace PaiPai
