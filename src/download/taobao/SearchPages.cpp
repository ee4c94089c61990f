/*
 * Reads the result pages of Taobao searches, category lists, Tmall lists, recommendation lists and
 * affiliate listings. walkFor picks the walk from the listing address. The functions of each walk
 * then read a page's number, its item entries (address, picture, title) and the next page's
 * address, or a page template whose "{curpage}" stands for the page number. Every entry reader
 * first cuts each entry's text out with a lazy regular expression, then reads its fields with
 * TextBetween, trying HTML markup before JSON fields. The category and affiliate walks read data
 * addresses built from the listing address rather than from the listing page itself.
 */
#include "SearchPages.h"

#include "ItemHosts.h"
#include "MarketHosts.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <QRegularExpression>
#include <QUrl>

namespace Taobao::Search {

using Web::TextBetween;
using Web::Trim;

namespace {

QList<QString> matches(const QString &text, const QString &pattern)
{
    // Case-insensitive, with '.' matching newlines, so a lazy ".*?" can span the lines of one
    // entry; each match yields the whole matched text.
    static const auto opts = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    QList<QString> out;
    const QRegularExpression rx(pattern, opts);
    for (auto it = rx.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// Text that is not an integer after trimming yields `fallback`; e.g. "" gives 0 and " 3 " gives 3.
// Callers cannot tell a real 0 from a missing number.
int number(const QString &text, int fallback = 0)
{
    bool ok = false;
    const int n = Trim(text).toInt(&ok);
    return ok ? n : fallback;
}

bool onHost(const QString &address, const QString &host)
{
    // Only the host is compared, case-insensitively; an address QUrl cannot parse has an empty
    // host and matches no named host.
    const QString h = QUrl(Trim(address)).host();
    return h.compare(host, Qt::CaseInsensitive) == 0;
}

// The item address behind a click-counter link.
QString untracked(const QString &address)
{
    const qsizetype at = address.indexOf(kClickTracking, 0, Qt::CaseInsensitive);
    const qsizetype url = address.indexOf(QLatin1String("?url="), 0, Qt::CaseInsensitive);
    // The address stays as it is unless the tracking marker occurs and a "?url=" follows it; with
    // no "?url=", `url` is -1 and the test fails.
    if (at < 0 || url < at)
        return address;
    // 5 is the length of "?url=".
    QString rest = address.mid(url + 5);
    // The target is percent-decoded only when its scheme's colon is itself encoded; a plain
    // "http:" target is returned as it stands.
    if (rest.startsWith(QLatin1String("http%3A"), Qt::CaseInsensitive)
        || rest.startsWith(QLatin1String("https%3A"), Qt::CaseInsensitive))
        rest = QUrl::fromPercentEncoding(rest.toUtf8());
    return rest;
}

QString jsonUnescaped(QString text)
{
    text.replace(QLatin1String("\\u003d"), QLatin1String("="), Qt::CaseInsensitive);
    text.replace(QLatin1String("\\u0026"), QLatin1String("&"), Qt::CaseInsensitive);
    text.replace(QLatin1String("\\u003"), QLatin1String("="), Qt::CaseInsensitive);
    return text;
}

QString withoutSuffixes(QString picture, std::initializer_list<const char *> suffixes)
{
    // Every occurrence is removed, not only one at the end; e.g. "a.jpg_m.jpg" becomes "a.jpg",
    // the picture without the size suffix.
    for (const char *s : suffixes)
        picture.remove(QLatin1String(s), Qt::CaseInsensitive);
    return picture;
}

// An entry's address from its link or its JSON field, absolute, "&amp;" undone.
QString entryAddress(const QString &entry)
{
    // An HTML link wins; only an entry with no href falls back to the JSON "detail_url", which
    // needs its escapes undone instead of the click-counter unwrapping.
    QString href = TextBetween(entry, "href=\"", "\"");
    if (!Web::IsBlank(href))
        href = untracked(href);
    else
        href = jsonUnescaped(TextBetween(entry, "\"detail_url\":\"", "\""));
    href.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return Web::AbsoluteUrl(href);
}

} // namespace

Walk walkFor(const QString &address)
{
    // Order matters: any address with "/market/" in its path walks as a category list whatever its
    // host, and an address on none of the named hosts walks as a search.
    if (onHost(address, kCategoryListHost) || address.contains(QLatin1String("/market/"), Qt::CaseInsensitive))
        return Walk::CategoryList;
    if (onHost(address, kTmallListHost))
        return Walk::TmallList;
    if (onHost(address, kRecommendHost))
        return Walk::Recommend;
    if (onHost(address, kAffiliateHost))
        return Walk::Affiliate;
    return Walk::Search;
}

PageLabel searchPageLabel(const QString &page)
{
    PageLabel p;
    // Each fallback below runs only while the number is still 0: first the text before the '/' of
    // "page-info", then the label's first part, then the JSON "currentPage"; e.g. a label "3/100"
    // alone gives page 3.
    p.number = number(TextBetween(page, "<span class=\"page-cur\">", "</span>"));
    p.label = TextBetween(page, "<span class=\"page-info\">", "</span>");
    p.label.remove(QLatin1String("<strong class=\"h\">"), Qt::CaseInsensitive);
    p.label.remove(QLatin1String("</strong>"), Qt::CaseInsensitive);
    if (Web::IsBlank(p.label))
        p.label = Trim(TextBetween(page, "\"currentPage\":", ",")) + u'/' + Trim(TextBetween(page, "\"totalPage\":", ","));
    if (p.number == 0)
        p.number = number(TextBetween(page, "<span class=\"page-info\">", "/"));
    if (p.number == 0)
        p.number = number(p.label.section(u'/', 0, 0));
    if (p.number == 0)
        p.number = number(TextBetween(page, "\"currentPage\":", ","));
    return p;
}

QList<Entry> searchEntries(const QString &page)
{
    // The end marker of an entry depends on the markup the page uses, tested in this order; the
    // first present wins, and the last pattern is used when none is.
    const bool summary = Web::ContainsText(page, "<h3 class=\"summary\">");
    QString pattern;
    if (summary && Web::ContainsText(page, "<div class=\"col end loc\">"))
        pattern = QStringLiteral("<h3 class\\=\"summary\">.*?<div class\\=\"col end loc\">");
    else if (summary && Web::ContainsText(page, "<li class=\"price\">"))
        pattern = QStringLiteral("<h3 class\\=\"summary\">.*?<li class\\=\"price\">");
    else if (summary && Web::ContainsText(page, "<div class=\"price\">"))
        pattern = QStringLiteral("<h3 class\\=\"summary\">.*?<div class\\=\"price\">");
    else if (Web::ContainsText(page, "\"nid\":\""))
        pattern = QStringLiteral("\\\"nid\\\"\\:\\\".*?\\\"\\}");
    else
        pattern = QStringLiteral("<h3 class\\=\"summary\">.*?<\\/li>");
    QList<Entry> out;
    for (const QString &m : matches(page, pattern)) {
        Entry e;
        e.url = entryAddress(m);
        // Matches without an address are dropped rather than kept as empty entries.
        if (e.url.isEmpty())
            continue;
        QString picture = TextBetween(m, "<img src=\"", "\"");
        if (Web::IsBlank(picture))
            picture = TextBetween(m, "\"pic_url\":\"", "\"");
        // Removing thumbnail suffixes leaves the full-size picture address.
        e.picture = Web::AbsoluteUrl(withoutSuffixes(picture, {"_sum.jpg", "_m.jpg", "_160x160.jpg", "_240x240.jpg"}));
        e.title = TextBetween(m, "title=\"", "\"");
        if (Web::IsBlank(e.title))
            e.title = TextBetween(m, "\"raw_title\":\"", "\"");
        out << e;
    }
    return out;
}

QString withOffset(const QString &address, qint64 offset)
{
    QString head = address;
    QString fragment;
    // The fragment is set aside so the offset lands in the query; it is put back on every return
    // path.
    if (const qsizetype hash = head.indexOf(u'#'); hash >= 0) {
        fragment = head.mid(hash);
        head.truncate(hash);
    }
    const QString value = QString::number(offset);
    // "&s=" is tried before "?s="; only the value up to the next '&' is replaced. E.g.
    // "a?q=x&s=44#f" with offset 88 gives "a?q=x&s=88#f".
    for (const QLatin1String key : {QLatin1String("&s="), QLatin1String("?s=")}) {
        const qsizetype at = head.indexOf(key);
        if (at < 0)
            continue;
        const qsizetype from = at + key.size();
        qsizetype to = head.indexOf(u'&', from);
        if (to < 0)
            to = head.size();
        return head.replace(from, to - from, value) + fragment;
    }
    // With no "s" parameter, one is appended with '&' or '?' depending on whether a query exists.
    return head + (head.contains(u'?') ? QStringLiteral("&s=") : QStringLiteral("?s=")) + value + fragment;
}

QString searchNextAddress(const QString &current, const QString &page, int pageNumber, int entries)
{
    QString link;
    // Link sources are tried in order and the first non-blank one is used; the pager's first link
    // is taken from between its two labels.
    QString pager = TextBetween(page, "<span>上一页</span>", "<span>下一页</span>");
    if (Web::IsBlank(pager))
        pager = TextBetween(page, "<span class=\"page-cur\">", "<span class=\"page-skip\">");
    if (!Web::IsBlank(pager))
        link = TextBetween(pager, "<a href=\"", "\"");
    if (Web::IsBlank(link))
        link = TextBetween(page, "<a  class=\"page-next\" href=\"", "\"");
    if (Web::IsBlank(link))
        link = TextBetween(page, "<li class=\"next\"><a href=\"", "\"");
    if (Web::IsBlank(link)) {
        // The last marker is a prefix of the two before it, so it catches any other variant of
        // that pager button.
        for (const char *marker : {"<span class=\"icon-btn-prev-2\"></span>", "<span class=\"icon-btn-prev-2-disable\"></span>",
                                   "<span class=\"icon-btn-prev-2"}) {
            const QString block = TextBetween(page, marker, "</div>");
            link = TextBetween(block, "<a href=\"", "\"");
            if (!Web::IsBlank(link))
                break;
        }
    }
    link = Trim(link).replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (!link.isEmpty()) {
        // Pager links are relative to the result page.
        return QUrl(current).resolved(QUrl(link)).toString();
    }
    // Without any link, the next page is reached by offset, only for pages 1 to 99 of more than 35
    // entries; e.g. page 2 of 44 entries gives s=88. Otherwise the empty result ends the walk.
    if (entries > 35 && pageNumber > 0 && pageNumber < 100)
        return withOffset(current, qint64(pageNumber) * entries);
    return {};
}

QString categoryDataAddress(const QString &address, const QString &page)
{
    // The J_FirstAPI hidden input holds the query of the data request; without it there is no data
    // address.
    const QString api = Trim(TextBetween(page, "input type=\"hidden\" id=\"J_FirstAPI\" value=\"", "\""));
    const qsizetype q = address.indexOf(u'?');
    if (api.isEmpty())
        return {};
    // Everything of the listing address up to and including '?' is kept, so its own query is
    // replaced by the API's.
    const QString base = q >= 0 ? address.left(q + 1) : address + u'?';
    return base + QString(api).replace(QLatin1String("&amp;"), QLatin1String("&"))
        + QStringLiteral("&_ksTS=1379747364315_533&callback=jsonp534&json=on");
}

DataPager categoryPager(const QString &data)
{
    // Current page, total pages and page size, each from a quoted JSON string; a missing one gives
    // 0.
    return {number(TextBetween(data, "\"currentPage\":\"", "\"")), number(TextBetween(data, "\"totalPage\":\"", "\"")),
            number(TextBetween(data, "\"pageSize\":\"", "\""))};
}

QList<Entry> categoryEntries(const QString &data)
{
    QList<Entry> out;
    // Each entry runs from an "image" field to the next "dsrScore".
    for (const QString &m : matches(data, QStringLiteral("\"image\"\\:\".*?dsrScore"))) {
        Entry e;
        e.url = Web::AbsoluteUrl(untracked(jsonUnescaped(TextBetween(m, "\"href\":\"", "\""))));
        if (e.url.isEmpty())
            continue;
        e.picture = Web::AbsoluteUrl(
            withoutSuffixes(TextBetween(m, "\"image\":\"", "\""), {"_sum.jpg", "_m.jpg", "_160x160.jpg", "_240x240.jpg"}));
        e.title = TextBetween(m, "\"title\":\"", "\"");
        out << e;
    }
    return out;
}

int tmallTotal(const QString &page)
{
    // A page without the hidden total is taken as a single page.
    return number(TextBetween(page, "<input type=\"hidden\" name=\"totalPage\" value=\"", "\""), 1);
}

int tmallCurrent(const QString &page)
{
    const QString box = TextBetween(page, "<input type=\"text\" name=\"jumpto\" class=\"ui-page-skipTo\"", ">");
    // The current page is the value of the "jump to" box, 1 when it has none.
    return number(TextBetween(box, "value=\"", "\""), 1);
}

QList<Entry> tmallEntries(const QString &page)
{
    QList<Entry> out;
    for (const QString &m : matches(page, QStringLiteral("\\<div class\\=\\\"product.*?\\<p\\ class\\=\\\"productStatus\\\""))) {
        Entry e;
        e.url = entryAddress(m);
        // Entries whose link goes to the promotion host are skipped.
        if (e.url.isEmpty() || onHost(e.url, kPromotionHost))
            continue;
        QString picture = TextBetween(m, "<img src=\"", "\"");
        // Fallback: the first quoted attribute value inside the img tag.
        if (Web::IsBlank(picture))
            picture = TextBetween(TextBetween(m, "<img ", ">"), "\"", "\"");
        if (Web::IsBlank(picture))
            picture = TextBetween(m, "\"pic_url\":\"", "\"");
        e.picture = Web::AbsoluteUrl(
            withoutSuffixes(picture, {"_sum.jpg", "_m.jpg", "_b.jpg", "_160x160.jpg", "_240x240.jpg"}));
        e.title = TextBetween(TextBetween(m, "<p class=\"productTitle\">", "</p>"), "title=\"", "\"");
        if (Web::IsBlank(e.title))
            e.title = TextBetween(m, "\"raw_title\":\"", "\"");
        out << e;
    }
    return out;
}

QString tmallPageAddress(const QString &first, int n, int total)
{
    // Every ".htm?" gets the page and total inserted right after it; e.g. "list.htm?q=x" with 2
    // and 5 gives "list.htm?jumpto=2&totalPage=5&q=x". An address without ".htm?" comes back
    // unchanged.
    return QString(first).replace(QLatin1String(".htm?"),
                                  QStringLiteral(".htm?jumpto=%1&totalPage=%2&").arg(n).arg(total));
}

PageTemplate recommendTemplate(const QString &address)
{
    PageTemplate t;
    t.address = address;
    // Only the first "page=" parameter is replaced by the placeholder; an empty or zero value
    // starts at page 1, e.g. "x?q=a&page=3" starts at 3.
    static const QRegularExpression page(QStringLiteral("([?&])page=(\\d*)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = page.match(address);
    if (m.hasMatch()) {
        t.start = qMax(1, m.captured(2).toInt());
        t.address.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + QStringLiteral("page={curpage}"));
    } else {
        t.address += (address.contains(u'?') ? QStringLiteral("&page={curpage}") : QStringLiteral("?page={curpage}"));
    }
    // By this point the address always holds '?', so appending with '&' keeps it a valid query.
    if (!address.contains(QLatin1String("pagesize="), Qt::CaseInsensitive))
        t.address += QStringLiteral("&pagesize=120");
    return t;
}

bool recommendNoMore(const QString &page)
{
    // The no-results block marks the end of the walk.
    return Web::ContainsText(page, "<div class=\"no-r-msg-body\">");
}

QList<Entry> recommendEntries(const QString &page)
{
    QList<Entry> out;
    // Each entry runs from a "category": field to the next '}'; its id comes from "resourceId",
    // else from the "itemId" value with its quotes removed.
    for (const QString &m : matches(page, QStringLiteral("\\\"category\\\"\\:.*?\\}"))) {
        QString id = Trim(TextBetween(m, "\"resourceId\":\"", "\""));
        if (id.isEmpty())
            id = Trim(TextBetween(m, "\"itemId\":", ",")).remove(u'"');
        if (id.isEmpty())
            continue;
        Entry e;
        // These entries carry no picture; the address is built from the id alone.
        e.url = Hosts::itemPageUrl(id);
        e.title = TextBetween(m, "\"title\":\"", "\"");
        if (Web::IsBlank(e.title))
            e.title = TextBetween(m, "\"description\":\"", "\"");
        out << e;
    }
    return out;
}

QString affiliateDataAddress(const QString &address)
{
    QString a = address;
    // The two listing pages are read through their JSON endpoints.
    a.replace(QLatin1String("/promo/search/index.htm"), QLatin1String("/items/search.json"), Qt::CaseInsensitive);
    a.replace(QLatin1String("/promo/item/channel/index.htm"), QLatin1String("/items/channel/qqhd.json"),
              Qt::CaseInsensitive);
    // Without a page size, 40 is asked for.
    if (!a.contains(QLatin1String("perPageSize"), Qt::CaseInsensitive))
        a += (a.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?")) + QStringLiteral("perPageSize=40");
    return a;
}

PageTemplate affiliateTemplate(const QString &dataAddress)
{
    PageTemplate t;
    static const QRegularExpression toPage(QStringLiteral("([?&])toPage=(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = toPage.match(dataAddress);
    // A positive "toPage" becomes the placeholder and the start page; a missing one or "toPage=0"
    // goes to the branch below.
    if (m.hasMatch() && m.captured(2).toInt() > 0) {
        t.address = dataAddress;
        t.address.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + QStringLiteral("toPage={curpage}"));
        t.start = m.captured(2).toInt();
        return t;
    }
    // Any existing "&toPage=" is renamed so that the appended placeholder is the only "toPage" the
    // address carries.
    t.address = QString(dataAddress).replace(QLatin1String("&toPage="), QLatin1String("&toPage111="), Qt::CaseInsensitive)
        + QStringLiteral("&toPage={curpage}");
    return t;
}

QList<Entry> affiliateEntries(const QString &data)
{
    QList<Entry> out;
    // Each entry runs from "tkSpecialCampaignIdRateMap" to the next "userTypeName"; entries
    // without an auction address are dropped below.
    for (const QString &m : matches(data, QStringLiteral("\\\"tkSpecialCampaignIdRateMap\\\".*?\\\"userTypeName\\\""))) {
        Entry e;
        e.url = Web::AbsoluteUrl(TextBetween(m, "\"auctionUrl\":\"", "\""));
        if (e.url.isEmpty())
            continue;
        e.picture = Web::AbsoluteUrl(TextBetween(m, "\"pictUrl\":\"", "\""));
        e.title = TextBetween(m, "\"title\":\"", "\"");
        out << e;
    }
    return out;
}

} // namespace Taobao::Search
