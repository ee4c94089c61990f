/*
 * Reads JD list pages as text. It completes links, picks item entries and their titles, finds a
 * shop page's search redirect, builds the shop-module service address, and reads pagers and search
 * page numbers. ListEntries first cuts the page at the hidden next-results block, then chooses one
 * pattern by the first layout marker the page contains, and reads each match's link and title
 * through fallbacks. Missing markers give empty or default values, and callers decide what an
 * empty result means.
 */
#include "ListParser.h"

#include "Hosts.h"
#include "PageText.h"

#include <QUrl>
#include <QUrlQuery>

namespace Jd {

using namespace Text;
using Web::ContainsText;

QString CompleteUrl(const QString &link, const QString &pageUrl)
{
    QString l = Web::Trim(link);
    // "&amp;" is decoded first, because the links are taken from HTML attribute text.
    l.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (l.isEmpty() || l.startsWith(u'#') || ContainsText(l, u"javascript:"))
        return {};
    if (l.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || l.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return l;
    const QUrl base(pageUrl);
    if (!base.isValid() || base.host().isEmpty())
        return l.startsWith(QLatin1String("//")) ? QStringLiteral("https:") + l : QString();
    // With a valid page address, "//host/x" takes the page's scheme and "/x" takes the page's
    // scheme and host.
    return base.resolved(QUrl(l)).toString();
}

QList<ListEntry> ListEntries(const QString &page, const QString &pageUrl)
{
    static const QRegularExpression goodsInfo = pattern(QStringLiteral("<div class=\"jGoodsInfo\">.*?<\\/li>"));
    static const QRegularExpression item = pattern(QStringLiteral("<div class=\"jItem\">.*?<div class\\=\"jExtra\">"));
    static const QRegularExpression name = pattern(QStringLiteral("<div class=\"p-name.*?<\\/a>"));
    static const QRegularExpression focus = pattern(QStringLiteral("<li data\\-sku\\=\\\".*?\\<div\\ class\\=\\\"p\\-focus\\\"\\>"));
    static const QRegularExpression sku = pattern(QStringLiteral("<li data\\-sku\\=\\\".*?<\\/li>"));

    QString list = page;
    // Everything from the hidden next-results block onward is dropped, so only the visible results
    // are matched.
    const qsizetype end = Web::IndexOfText(list, u"<div id=\"results-atf-next\" style=\"display: none;\">");
    if (end >= 0)
        list.truncate(end);
    // The layout markers are tested in order, and the first one present decides the pattern. The
    // li data-sku pattern is the fallback, including pages that have data-sku but no p-focus
    // block.
    const QRegularExpression *re = &sku;
    if (ContainsText(list, u"<div class=\"jGoodsInfo\">"))
        re = &goodsInfo;
    else if (ContainsText(list, u"<div class=\"jItem\">"))
        re = &item;
    else if (ContainsText(list, u"<div class=\"p-name"))
        re = &name;
    else if (ContainsText(list, u"<li data-sku=\"") && ContainsText(list, u"<div class=\"p-focus\">"))
        re = &focus;

    QList<ListEntry> entries;
    for (const QString &m : matches(list, *re)) {
        const QString href = Web::TextBetween(m, u"href=\"", u"\"");
        // A template's link names no item.
        if (href.contains(QLatin1String("{sku}.html")))
            continue;
        QString url = CompleteUrl(href, pageUrl);
        // A "#comment" fragment is removed wherever it appears in the address.
        url.remove(QLatin1String("#comment"));
        // When the link gives no address, an itemid attribute builds kItemPages + id + ".html",
        // unless the attribute is the {sku} placeholder.
        if (url.isEmpty()) {
            const QString id = between(m, u"itemid=\"", u"\"");
            if (!id.isEmpty() && id != QLatin1String("{sku}"))
                url = kItemPages + id + QStringLiteral(".html");
        }
        if (url.isEmpty() || url.contains(QLatin1String("{sku}.html")))
            continue;
        // Title candidates in order: the jDesc title attribute, the link text inside jDesc, the
        // title attribute of a target=_blank link, and finally the text of the first link.
        const QString title = firstOf({Web::TextBetween(m, u"<div class=\"jDesc\" title=\"", u"\""),
                                       Web::TextBetween(Web::TextBetween(m, u"<div class=\"jDesc\">", u"</div>"),
                                                        u"target=\"_blank\">", u"</a>"),
                                       Web::TextBetween(m, u"<a target=\"_blank\" title=\"", u"\""), linkText(m)});
        entries.append({url, title});
    }
    return entries;
}

QString SearchRedirect(const QString &page, const QString &pageUrl)
{
    const QString script = Web::TextBetween(page, u"$('.button01').click(function()", u"</script>");
    if (script.isEmpty())
        return {};
    // The click handler holds a JavaScript line such as url = '//x/s' + '?a=1'; and removing " +
    // ", quotes and spaces leaves //x/s?a=1.
    QString url = Web::TextBetween(script, u"url = ", u";");
    for (const char *gone : {" + ", "'", "\"", " "})
        url.remove(QLatin1String(gone));
    return CompleteUrl(url, pageUrl);
}

bool RedirectWanted(const QString &redirect, bool firstPage)
{
    // On the first page any redirect is taken; on later pages, one containing -0-0-0-1-1- is
    // ignored.
    return !redirect.isEmpty() && (firstPage || !redirect.contains(QLatin1String("-0-0-0-1-1-")));
}

QString WithKeyword(const QString &redirect, const QString &line)
{
    // The keyword travels as the user pasted it (already encoded or not).
    const QString keyword = QUrlQuery(QUrl(line).query(QUrl::FullyEncoded)).queryItemValue(QStringLiteral("keyword"), QUrl::FullyEncoded);
    if (keyword.isEmpty())
        return redirect;
    return redirect + QStringLiteral("?keyword=") + keyword;
}

bool ListsItems(const QString &page)
{
    return ContainsText(page, u"<div class=\"jItem\">");
}

bool RendersByModule(const QString &page)
{
    // This matches a page whose script sets location.href and that has no jItem list.
    return ContainsText(page, u"location.href = url;") && !ListsItems(page);
}

QString ModuleAddress(const QString &page, int pageNo)
{
    static const QRegularExpression structure = pattern(QStringLiteral("class=\"m_render_structure.*?\\<\\/div>"));
    // The module block is the text after right-extra; without it, the first m_render_structure div
    // marked m_render_is_search="true" is used.
    QString block = after(page, QStringLiteral("name=\"right-extra\""));
    if (block.isEmpty()) {
        for (const QString &m : matches(page, structure)) {
            if (ContainsText(m, u"m_render_is_search=\"true\"")) {
                block = m;
                break;
            }
        }
    }
    // Each value is trimmed and percent-encoded. A missing marker leaves its parameter empty
    // rather than dropping it from the address.
    const auto value = [](const QString &text, QAnyStringView marker) {
        return QString::fromLatin1(QUrl::toPercentEncoding(between(text, marker, u"\"")));
    };
    // Page-level ids come from the whole page and module ids from the block; the page size is
    // fixed at 60.
    return kModuleService + QStringLiteral("?appId=") + value(page, u"\"appId\":\"") + QStringLiteral("&pageNo=")
           + QString::number(pageNo) + QStringLiteral("&categoryId=") + value(page, u"\"categoryId\":\"")
           + QStringLiteral("&pageSize=60&domainKey=") + value(page, u"\"domainKey\":\"")
           + QStringLiteral("&pagePrototypeId=") + value(page, u"\"pagePrototypeId\":\"")
           + QStringLiteral("&pageInstanceId=") + value(page, u"pageInstance_id=\"")
           + QStringLiteral("&moduleInstanceId=") + value(block, u"m_render_instance_id=\"")
           + QStringLiteral("&shopId=") + value(page, u"shopId = \"") + QStringLiteral("&templateId=")
           + value(block, u"m_render_template_id=\"") + QStringLiteral("&prototypeId=")
           + value(block, u"m_render_prototype_id=\"") + QStringLiteral("&venderId=") + value(page, u"\"venderId\":\"");
}

Pager ParsePager(const QString &page, const QString &pageUrl)
{
    Pager p;
    const QString current = firstOf({Web::TextBetween(page, u"<a class=\"current\">", u"</a>"),
                                     Web::TextBetween(page, u"page: '", u"'"), Web::TextBetween(page, u"page:'", u"'")});
    // The current page is read from the current link's text or from the page: '...' script forms;
    // a value that is not a number, or a negative one, gives 0.
    p.current = qMax(0, current.toInt());
    const QString total = firstOf({Web::TextBetween(page, u"page_count:\"", u"\""),
                                   Web::TextBetween(Web::TextBetween(page, u"<div class=\"pagin pagin-m\" id=\"top_pagi\">", u"</div>"),
                                                    u"</i>/", u"</")});
    // A missing or non-numeric total gives 1, so a pager always has at least one page.
    p.total = qMax(1, total.toInt());
    // The next link is the first href after the current link inside jPage; otherwise, the first
    // href after any class="current" up to the next </div>.
    const QString next = firstOf(
        {Web::TextBetween(after(Web::TextBetween(page, u"<div class=\"jPage\">", u"</div>"), QStringLiteral("<a class=\"current\">")),
                          u"<a href=\"", u"\""),
         Web::TextBetween(Web::TextBetween(page, u"class=\"current\">", u"</div>"), u"href=\"", u"\"")});
    p.next = CompleteUrl(next, pageUrl);
    return p;
}

bool IsSearchAddress(const QString &url)
{
    // The test is case-sensitive: "/search?" does not match.
    return url.contains(QLatin1String("/Search?"));
}

namespace {

const QRegularExpression &pageValue()
{
    // Captures the separator before "page=" and the value up to the next & or #; only the first
    // occurrence is used.
    static const QRegularExpression re(QStringLiteral("([?&])page=([^&#]*)"));
    return re;
}

} // namespace

QString SearchPageAddress(const QString &url, int page)
{
    QString out = url;
    const QRegularExpressionMatch m = pageValue().match(out);
    if (m.hasMatch())
        return out.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1) + QStringLiteral("page=") + QString::number(page));
    // Without a page value, "&page=N" is appended to the end.
    return out + QStringLiteral("&page=") + QString::number(page);
}

int PageOfAddress(const QString &url)
{
    // A missing or non-numeric value gives 0, and negative values clamp to 0.
    return qMax(0, pageValue().match(url).captured(2).toInt());
}

QString TitleOnlyId(const QString &url)
{
    return between(url, u"com/", u".htm");
}

} // namespace Jd
