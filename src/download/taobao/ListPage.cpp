/*
 * Reads shop list pages by fixed text markers. cutItemArea narrows a page to its item block,
 * entryPattern picks the regex for the page's layout, and readEntry pulls the address, picture,
 * title and price from each match; parseListEntries chains the three. The other functions read the
 * pager (current page, total, next address), build the asynchronous list address and clean its
 * answer, and rewrite item, category and list-line addresses. Most try markers in a fixed order
 * and keep the first non-empty result, so the order decides which layout wins when several match.
 */
#include "ListPage.h"

#include "PageMarkers.h"
#include "ShopPage.h"
#include "web/UrlUtils.h"

#include <QRegularExpression>

using Taobao::Markers::firstBetween;
using Web::TextBetween;
using Web::Trim;

namespace Taobao {

using Utf8Pair = std::pair<const char *, const char *>;

static bool has(const QString &text, const char *marker)
{
    // Markers match in any case.
    return text.contains(QString::fromUtf8(marker), Qt::CaseInsensitive);
}

QString cutItemArea(const QString &page)
{
    // Pages with the shop-recommend block take everything from main-wrap to the end of html.
    // Otherwise the first rule pair that yields text wins, and a page matching none is returned
    // whole.
    if (has(page, "<div id=\"shop-recommend\"  class=\"grid hslice\"  >")) {
        const QString area = TextBetween(page, "<div class=\"main-wrap\">", "</html>");
        if (!area.isEmpty())
            return area;
    }
    // Both shop-filter rules share a start, so a block ending at page-skip is taken before one
    // ending at pagination.
    static const Utf8Pair rules[] = {
        {"<div class=\"shop-filter\">", "<span class=\"page-skip\">"},
        {"<div class=\"shop-filter\">", "<div class=\"pagination\">"},
        {"<div class=\"search-result\">", "<div class=\"pagination\">"},
        {"<ul id=\"J_ProductList\" class=\"product-list\">", "<div class=\"list-bottom\">"},
        {"<div class=\"J_TItems\">", "<div class=\"pagination\">"},
        {"<div class=\"pagination pagination-mini\">", "<div class=\"pagination\">"},
    };
    for (const auto &[start, end] : rules) {
        const QString area = TextBetween(page, start, end);
        if (!area.isEmpty())
            return area;
    }
    return page;
}

static const QRegularExpression &entryPattern(const QString &page)
{
    using RX = QRegularExpression;
    constexpr auto opts = RX::CaseInsensitiveOption | RX::DotMatchesEverythingOption;
    // The patterns are compiled once. The markers below are lower case because they are searched
    // in the lower-cased page.
    static const RX dlItem(QStringLiteral("<dl class=\"item.*?<\\/dl>"), opts);
    static const RX liProduct(QStringLiteral("<li class=\"product.*?<\\/li>"), opts);
    static const RX h3Title(QStringLiteral("<h3 class=\"product-title\">.*?<\\/h3>"), opts);
    static const RX divItemBare(QStringLiteral("<div class=item>.*?<\\/li>"), opts);
    static const RX liEven(QStringLiteral("<li class=\"item even.*?<\\/li>"), opts);
    static const RX divItemOpen(QStringLiteral("<div class=item.*?<\\/li>"), opts);
    static const RX divItem(QStringLiteral("<div class=\"item\">.*?<div class=\"price\">"), opts);
    const QString lower = page.toLower();
    const std::pair<const char *, const RX *> table[] = {
        {"<dl class=\"item \" data-id=\"", &dlItem},
        {"<li class=\"product\"  data-itemid=\"", &liProduct},
        {"<dl class=\"item", &dlItem},
        {"<h3 class=\"product-title\">", &h3Title},
        {"<div class=item>", &divItemBare},
        {"<li class=\"item even", &liEven},
        {"<div class=item", &divItemOpen},
    };
    // The first marker found wins. The bare "<div class=item>" form is tried before its prefix
    // "<div class=item", whose pattern also allows attributes after item; with no marker, divItem
    // is used.
    for (const auto &[marker, rx] : table)
        if (lower.contains(QString::fromUtf8(marker)))
            return *rx;
    return divItem;
}

QString normaliseItemUrl(const QString &url)
{
    // For world-site addresses only the text between com/item/ and .htm is kept and appended to
    // Hosts::ItemPage. Any other address, or one without that text, comes back unchanged.
    if (url.contains(QString::fromUtf16(Hosts::WorldSite), Qt::CaseInsensitive)) {
        const QString id = TextBetween(url, "com/item/", ".htm");
        if (!id.isEmpty())
            return QString::fromUtf16(Hosts::ItemPage) + id;
    }
    return url;
}

static ListEntry readEntry(const QString &e)
{
    ListEntry out;
    // A double-quoted href is tried first and a single-quoted one after it; &amp; is undone before
    // the address is made absolute.
    QString url = TextBetween(e, "href=\"", "\"");
    if (url.isEmpty())
        url = TextBetween(e, "href='", "'");
    url.replace(QLatin1String("&amp;"), QLatin1String("&"));
    out.url = normaliseItemUrl(Web::AbsoluteUrl(url));

    QString pic = TextBetween(e, "data-ks-lazyload=\"", "\"");
    // A lazy-load value under 10 characters is treated as no picture, and src is used instead.
    if (pic.size() < 10)
        pic = TextBetween(e, "src=\"", "\"");
    if (has(e, "<div class=\"product-img\">")) {
        const QString tag = TextBetween(e, "<img", ">");
        const QString rest = TextBetween(tag, "http://", "\"");
        if (!rest.isEmpty())
            pic = QStringLiteral("http://") + rest;
    }
    // Size suffixes are removed wherever they occur, e.g. x.jpg_160x160.jpg becomes x.jpg.
    for (const char *suffix : {"_sum.jpg", "_m.jpg", "_160x160.jpg", "_240x240.jpg"})
        pic.remove(QString::fromUtf8(suffix));
    out.picture = Web::AbsoluteUrl(pic);

    QString title = TextBetween(e, "class=\"permalink\">", "</a>").trimmed();
    const std::pair<Utf8Pair, Utf8Pair> nested[] = {
        {{"<div class=\"desc\">", "</div>"}, {">", "</a>"}},
        {{"<img alt=\"", "\""}, {nullptr, nullptr}},
        {{"<IMG alt=", "src="}, {nullptr, nullptr}},
        {{"<h3 class=\"product-title\">", "</h3>"}, {"target=\"_blank\">", "</a>"}},
        {{"<dd class=\"detail\">", "</dd>"}, {"target=\"_blank\">", "</a>"}},
        {{"<dd class=detail>", "</dd>"}, {"target=_blank>", "</a>"}},
        {{"<div class=desc>", "</div>"}, {">", "</a>"}},
        {{"<a href=\"", "/a>"}, {">", "<"}},
        {{"title=\"", "\""}, {nullptr, nullptr}},
    };
    // Rules are tried in order only while the title is still empty. A rule with a null inner
    // marker keeps the outer text as it is; otherwise the inner markers cut the outer text once
    // more.
    for (const auto &[outer, inner] : nested) {
        if (!title.isEmpty())
            break;
        QString v = TextBetween(e, outer.first, outer.second);
        if (inner.first)
            v = TextBetween(v, inner.first, inner.second);
        title = v.trimmed();
    }
    out.title = title;

    // c-price text is tried first, then the span inside p.price. Text that is not a number gives
    // price 0.
    QString price = TextBetween(e, "class=\"c-price\">", "<");
    if (price.trimmed().isEmpty())
        price = TextBetween(TextBetween(e, "<p class=\"price\">", "</p>"), "<span>", "</span>");
    bool ok = false;
    out.price = price.trimmed().toDouble(&ok);
    if (!ok)
        out.price = 0;
    return out;
}

QList<ListEntry> parseListEntries(const QString &page)
{
    const QString area = cutItemArea(page);
    QList<ListEntry> entries;
    // The layout is judged on the whole page, but matches are taken only from the cut area.
    auto it = entryPattern(page).globalMatch(area);
    while (it.hasNext())
        entries << readEntry(it.next().captured(0));
    return entries;
}

// firstEnd depends on the caller: totals end the page-top block at page-start, while page numbers
// and the next link end it at shop-list. The mini pagination block is the fallback.
static QString pagerBlock(const QString &page, const char *firstEnd)
{
    QString block = TextBetween(page, "<div class=\"page-top page-mini\">", firstEnd);
    if (block.isEmpty())
        block = TextBetween(page, "<div class=\"pagination pagination-mini\">", "</div>");
    return block;
}

static QString slashTotal(const QString &page)
{
    // The total is the text after '/' in page-info. Example: <span class="page-info">3/12</span>
    // gives "3/12<" and then "12".
    QString total = TextBetween(TextBetween(page, "<span class=\"page-info\">", "/span>"), "/", "<").trimmed();
    if (total.isEmpty())
        total = TextBetween(TextBetween(page, "<b class=\"ui-page-s-len\">", "/b>"), "/", "<").trimmed();
    return total;
}

int shopListTotal(const QString &page)
{
    // The total falls back through the block, the unquoted or quoted page-info on the whole page,
    // then ui-page-s-len. Text that is not an integer gives 0.
    QString block = pagerBlock(page, "<span class=\"page-start\">");
    if (block.isEmpty())
        block = TextBetween(page, "<div class=\"page-top page-mini\">", "</div>");
    QString info = TextBetween(block, "<span class=\"page-info\">", "/span>");
    if (info.isEmpty())
        info = firstBetween(page, {{u"<span class=page-info>", u"/span>"}, {u"<span class=\"page-info\">", u"/span>"}});
    QString total = TextBetween(info, "/", "<").trimmed();
    if (total.isEmpty())
        total = TextBetween(firstBetween(page, {{u"<b class=\"ui-page-s-len\">", u"/b>"}, {u"<b class=ui-page-s-len>", u"/b>"}}),
                            "/", "<").trimmed();
    bool ok = false;
    const int n = total.toInt(&ok);
    return ok ? n : 0;
}

PageNumbers pageNumbers(const QString &page)
{
    const QString block = pagerBlock(page, "<ul class=\"shop-list\">");
    // Up to six marker forms are tried in order for the current page.
    QString cur = TextBetween(block, "<span class=\"page-info\">", "</span>").trimmed();
    if (cur.isEmpty())
        cur = Trim(firstBetween(page, {{u"<span class=\"page-cur\">", u"</span>"},
                                       {u"<a class=\"page-cur\">", u"</a>"},
                                       {u" class=page-cur>", u"<"}}));
    if (cur.isEmpty())
        cur = TextBetween(TextBetween(page, "<span class=page-info>", "/span>"), "/", "<").trimmed();
    if (cur.isEmpty())
        cur = TextBetween(page, "<span class=\"page-info\">", "</span>").trimmed();
    if (cur.isEmpty())
        cur = TextBetween(TextBetween(page, "<li class=\"quick-page-changer\">", "/span>"), ">", "<").trimmed();
    if (cur.isEmpty())
        cur = Trim(firstBetween(page, {{u"<a class=\"page-cur\">", u"</"},
                                       {u"<input type=\"hidden\" name=\"pageNo\" value=\"", u"\""}}));
    // A value like "3/12" keeps only "3". The total comes from slashTotal on the whole page and
    // stays text.
    if (cur.contains(u'/'))
        cur = cur.left(cur.indexOf(u'/')).trimmed();
    return {cur, slashTotal(page)};
}

QString nextPageUrl(const QString &page)
{
    const QString block = pagerBlock(page, "<ul class=\"shop-list\">");
    // The link sits between the previous and next labels of the pager block, or else inside the
    // page-next anchor.
    QString part = TextBetween(block, "上一页", "下一页");
    if (part.isEmpty())
        part = TextBetween(page, "<a class=\"page-next\"", "</a>");
    QString link = Trim(firstBetween(part, {{u"href='", u"'"}, {u"href=\"", u"\""}}));
    if (link.isEmpty())
        link = Trim(firstBetween(page, {{u"<a title=\"下一页\" class=\"ui-page-s-next\" href=\"", u"\""},
                                        {u"<a class=\"j_searchasync next\" href=\"", u"\""}}));
    if (link.isEmpty())
        link = TextBetween(TextBetween(page, "class=\"ui-page-s-next\"", "</a>"), "href=\"", "\"").trimmed();
    if (link.isEmpty())
        link = Trim(firstBetween(page, {{u"<a class=\\\"J_SearchAsync next\\\" href=\\\"", u"\\\""},
                                        {u"<a class=\"J_SearchAsync next\" href=\"", u"\""},
                                        {u"<a title=\"下一页\"", u"</a>"}}));
    link.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Query keys found in lower case are rewritten to the mixed-case spelling listed next to them.
    static const std::pair<const char *, const char *> keys[] = {
        {"pagenum=", "pageNum="}, {"viewtype=", "viewType="}, {"ordertype=", "orderType="},
        {"highprice=", "highPrice="}, {"lowprice=", "lowPrice="}, {"pageno=", "pageNo="}};
    for (const auto &[from, to] : keys)
        link.replace(QLatin1String(from), QLatin1String(to));
    if (!link.isEmpty()) {
        const QString lower = link.toLower();
        const bool marketplace = lower.contains(QLatin1String("taobao.com")) || lower.contains(QLatin1String("taobao.hk"))
                                 || lower.contains(QLatin1String("tmall.com")) || lower.contains(QLatin1String("tmall.hk"));
        // A link naming none of the four marketplace hosts is joined to Hosts::TmallSearchProduct.
        if (!marketplace)
            link = QString::fromUtf16(Hosts::TmallSearchProduct) + link;
    }
    // A page-end span with the next label gives an empty result, even when a link was found above.
    if (has(page, "<span class=\"page-end\">下一页<b class=\"icon\">"))
        return {};
    return Web::AbsoluteUrl(link);
}

QString asyncListUrl(const QString &page)
{
    QString base = TextBetween(page, "<input id=\"J_ShopSearchUrl\" type=\"hidden\" value=\"", "\"");
    // Without the search input, the base is built from shopId, so the path input alone decides
    // whether a result is returned.
    if (base.trimmed().isEmpty())
        base = QStringLiteral("https://shop") + TextBetween(page, "\"shopId\":\"", "\"") + QString::fromUtf16(Hosts::TaobaoDomain);
    const QString path = TextBetween(page, "<input id=\"J_ShopAsynSearchURL\" type=\"hidden\" value=\"", "\"");
    if (base.trimmed().isEmpty() || path.trimmed().isEmpty())
        return {};
    return QString(base + path).replace(QLatin1String("&amp;"), QLatin1String("&"));
}

QString asyncForwardUrl(const QString &answer)
{
    // Answers of 2048 characters or more give no forward address.
    if (answer.size() >= 2048)
        return {};
    return TextBetween(answer, "\"url\":\"", "\"");
}

QString cleanAsyncAnswer(QString answer)
{
    // Escaped quotes are undone first. Only answers holding an empty HTML head also have quote
    // pairs mixing ' and " reduced to ".
    answer.replace(QLatin1String("\\\""), QLatin1String("\""));
    if (answer.contains(QLatin1String("<HTML><HEAD></HEAD>"), Qt::CaseInsensitive)) {
        answer.replace(QLatin1String("'\""), QLatin1String("\""));
        answer.replace(QLatin1String("\"'"), QLatin1String("\""));
    }
    return answer;
}

QString normaliseCategoryUrl(const QString &url)
{
    const QString lower = url.toLower();
    if (!lower.contains(QLatin1String(".mall.taobao.com/search-cat-")))
        return url;
    const QString host = TextBetween(url, "http://", ".taobao.com");
    const QString number = TextBetween(url, "search-cat-", "-");
    if (host.isEmpty() || number.isEmpty())
        return url;
    QString out = url;
    const int at = out.indexOf(host, 0, Qt::CaseInsensitive);
    return out.replace(at, host.size(), QStringLiteral("shop") + number);
}

ListLine splitListLine(const QString &line)
{
    const QString t = line.trimmed();
    const int at = t.indexOf(QLatin1String("=http"), 0, Qt::CaseInsensitive);
    if (at > 0 && !t.left(at).contains(QLatin1String("://")))
        return {t.left(at).trimmed(), t.mid(at + 1).trimmed()};
    return {{}, t};
}

QString shopCategoryPageUrl(const QString &shopUrl, int page)
{
    // shopUrl is joined without a separator, so it must already end with '/'.
    return shopUrl + QStringLiteral("category.htm?spm=a1z10.3.0.0.o2Ys5n&pageNo=%1&search=y&tsearch=y").arg(page);
}

} // namespace Taobao
