/*
 * Text cutting for the site's pages. Every parser is built on Between, which finds literal,
 * case-sensitive markers, so each function returns empty text, zero or a fallback when a marker is
 * missing. DownloadThread calls CategoryName, ListPart, PageCount and ListEntries on list pages,
 * PageUrl and CategoryOf to move between a category address and its numbered pages, and ParseItem
 * on item pages. OnSite turns relative addresses into ones under kHome.
 */
#include "Pages.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace MyTime {

namespace {

// Lets '.' cross line breaks, so an entry's markup can span lines.
const QRegularExpression::PatternOptions kDotAll = QRegularExpression::DotMatchesEverythingOption;

bool hasScheme(const QString &s)
{
    return s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"));
}

} // namespace

// Example: Between("a[b]c", "[", "]") gives "b". The end is looked for only after the start.
QString Between(const QString &text, const QString &start, const QString &end)
{
    const qsizetype a = text.indexOf(start);
    if (a < 0)
        return {};
    const qsizetype from = a + start.size();
    const qsizetype b = text.indexOf(end, from);
    if (b < 0)
        return {};
    return text.mid(from, b - from);
}

QString CategoryName(const QString &page)
{
    QString crumb = Between(page, QStringLiteral("<div id=\"urHere\" class=\"globalModule\">"),
                            QStringLiteral("<div id=\"globalMiddle\">"));
    // Everything before each category link goes until the last one leads.
    const QString link = QStringLiteral("<a href=\"category.php?id=");
    // Each pass drops everything up to the first category link marker, so the loop ends just after
    // the last link. Example: `<a href="category.php?id=3">A</a> > <a
    // href="category.php?id=7">B</a></h3>` becomes `=7">B</a></h3>` after two passes, and the name
    // is "B". If no </h3> follows a link, the loop stops early.
    while (crumb.contains(link)) {
        const QString rest = Between(crumb, QStringLiteral("<a href=\"category.php?id"), QStringLiteral("</h3>"));
        if (rest.isEmpty())
            break;
        crumb = rest + QStringLiteral("</h3>");
    }
    return Between(crumb, QStringLiteral("\">"), QStringLiteral("</a>")).trimmed();
}

QString ListPart(const QString &page)
{
    return Between(page,
                   QStringLiteral("<form name=\"compareForm\" action=\"compare.php\" method=\"post\" "
                                  "onSubmit=\"return compareGoods(this);\">"),
                   QStringLiteral("<div id=\"ECS_CARTINFO\" class=\"moduleBg\">"));
}

int PageCount(const QString &text)
{
    const QString form = Between(text, QStringLiteral("<form name=\"selectPageForm\" action=\"/category.php\" method=\"get\">"),
                                 QStringLiteral("<a href="));
    bool ok = false;
    // Example: a form reading "共 12 页" gives 12. Missing text, non-numbers and values below 1 give
    // 0.
    const int n = Between(form, QStringLiteral("共"), QStringLiteral("页")).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString PageUrl(const QString &category, int page)
{
    // Example: page 3 of "…category.php?id=5" is "…category.php?id=5&page=3". Pages 0 and 1 give
    // the address unchanged.
    return page <= 1 ? category : category + QStringLiteral("&page=") + QString::number(page);
}

QString CategoryOf(const QString &pageUrl, int *page)
{
    // Only a trailing &page=N is split off, the reverse of PageUrl: "x&page=3" gives "x" and 3,
    // and any other address gives itself and 1.
    static const QRegularExpression tail(QStringLiteral("&page=(\\d+)$"));
    const QRegularExpressionMatch m = tail.match(pageUrl);
    if (!m.hasMatch()) {
        *page = 1;
        return pageUrl;
    }
    *page = m.captured(1).toInt();
    return pageUrl.left(m.capturedStart());
}

QString OnSite(const QString &href)
{
    const QString h = href.trimmed();
    if (h.isEmpty() || hasScheme(h))
        return h;
    // Example: "/goods.php?id=1" and "goods.php?id=1" both become kHome + "goods.php?id=1".
    // Absolute and empty addresses pass unchanged.
    return kHome + (h.startsWith(u'/') ? h.mid(1) : h);
}

QList<ListEntry> ListEntries(const QString &text)
{
    // The match is lazy, so each entry ends at its first closing div.
    static const QRegularExpression item(QStringLiteral("<div class=\"item\">.*?</div>"), kDotAll);
    QList<ListEntry> out;
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const QString m = it.next().captured();
        const QString href = Between(m, QStringLiteral("<a href=\""), QStringLiteral("\""));
        if (href.trimmed().isEmpty())
            continue;
        // The name runs from alt=" to the first slash, with quotes removed: alt="Watch" /> gives
        // "Watch".
        QString name = Between(m, QStringLiteral("alt=\""), QStringLiteral("/"));
        name.remove(u'"');
        out.append({OnSite(href), name.trimmed()});
    }
    return out;
}

QString AbsoluteSources(const QString &description)
{
    // A tag at a time: a source-less tag never reaches into the next one.
    static const QRegularExpression img(QStringLiteral("<img\\s[^>]*?src=\"[^\"]*\""));
    static const QRegularExpression src(QStringLiteral("src=\"([^\"]*)\"$"));
    QString out = description;
    for (auto it = img.globalMatch(description); it.hasNext();) {
        const QString m = it.next().captured();
        const QRegularExpressionMatch s = src.match(m);
        // A tag whose text holds a scheme anywhere is left as it is. replace() rewrites every
        // identical copy of the tag at once.
        if (!s.hasMatch() || m.contains(QLatin1String("http://")) || m.contains(QLatin1String("https://")))
            continue;
        const QString absolute = m.left(s.capturedStart(1)) + OnSite(s.captured(1)) + u'"';
        out.replace(m, absolute);
    }
    return out;
}

Item ParseItem(const QString &page)
{
    Item item;
    item.title = Between(page, QStringLiteral("<h2>"), QStringLiteral("</h2>")).trimmed();
    item.number = Between(page, QStringLiteral("<li>商品货号："), QStringLiteral("</li>")).trimmed();
    bool ok = false;
    const int stock = Between(page, QStringLiteral("商品库存："), QStringLiteral(" ")).trimmed().toInt(&ok);
    // Stock falls back to 100 when the text after the label, cut at the next space, does not
    // parse. Price falls back to 0 when it does not parse or is negative.
    item.stock = ok ? stock : 100;
    const double price = Between(page, QStringLiteral("<span class=\"goodsPrice\" id=\"ECS_SHOPPRICE\">￥"),
                                 QStringLiteral("元"))
                             .trimmed()
                             .toDouble(&ok);
    item.price = ok && price >= 0 ? price : 0;
    const QString pic = Between(page, QStringLiteral("<div id=\"itemPic\">"), QStringLiteral("</a>"));
    // The picture is the link target in the itemPic block, made absolute. With no link the address
    // stays empty, because OnSite keeps empty input.
    item.picture = OnSite(Between(pic, QStringLiteral("<a href=\""), QStringLiteral("\"")));
    item.description = AbsoluteSources(Between(page, QStringLiteral("<div id=\"globalDesc\" class=\"TabPage\">"),
                                               QStringLiteral("<div id=\"globalTags\" class=\"TabPage\">")));
    return item;
}

} // namespace MyTime
