/*
 * Turns raw Amazon page HTML into the values the downloader keeps. It works by cutting text
 * between fixed markers and by running loose regular expressions, with separate marker sets for
 * the US and the Japanese site. List pages yield their entries and the next page's address;
 * product pages yield their format buttons and a parsed Product. Every function takes the whole
 * page text and keeps no state between calls. Relative links are made absolute against the site's
 * root, and titles or names holding markup or entities are rendered as plain text. When a marker
 * is missing the code falls back to the next one, so an empty result means none of the tried
 * markers matched.
 */
#include "Pages.h"

#include "web/DescClean.h"
#include "web/HtmlToText.h"
#include "web/TextUtils.h"

#include <QRegularExpression>
#include <QUrl>

namespace Amazon {

namespace {

// Patterns run across line breaks in the HTML, because the dot also matches newlines, and class
// names match in any capitalization.
const QRegularExpression::PatternOptions kLoose =
    QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption;

// Every cut goes through Web::TextBetween, which returns the text between a and the b that follows
// it.
QString between(const QString &text, const QString &a, const QString &b)
{
    return Web::TextBetween(text, a, b);
}

QString absolute(const QString &href, Site site)
{
    QString h = href.trimmed();
    h.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (h.isEmpty() || h.startsWith(QLatin1String("http://")) || h.startsWith(QLatin1String("https://")))
        return h;
    return siteRoot(site) + (h.startsWith(u'/') ? h : u'/' + h);
}

// Only text that looks like markup (it holds both '<' and '>') or holds a numeric entity or &amp;
// goes through the HTML-to-text conversion; any other text is only trimmed.
QString rendered(const QString &text)
{
    if (text.contains(u'<') && text.contains(u'>'))
        return Web::HtmlToText(text).trimmed();
    if (text.contains(QLatin1String("&#")) || text.contains(QLatin1String("&amp;")))
        return Web::HtmlToText(text).trimmed();
    return text.trimmed();
}

// The pairs are tried in list order, so that order sets the priority. The first cut that is not
// empty after trimming wins, and the result is empty when none match.
QString firstOf(const QString &page, const QList<QPair<QString, QString>> &markers)
{
    for (const auto &m : markers) {
        const QString t = between(page, m.first, m.second).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

} // namespace

QString siteRoot(Site site)
{
    // The root has no trailing slash; absolute() relies on that when it joins a path that starts
    // with '/'.
    return QStringLiteral("https://") + (site == Site::Jp ? kJpHost : kUsHost);
}

QString siteHome(Site site)
{
    return siteRoot(site) + u'/';
}

double PriceOf(const QString &text)
{
    // Every character other than a digit or a point is dropped, so "$1,234.56" is read as
    // "1234.56". Text without digits leaves an empty string, whose conversion fails and gives -1.
    QString digits;
    for (QChar c : text)
        if (c.isDigit() || c == u'.')
            digits += c;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : -1;
}

QString CurrentPage(const QString &page)
{
    return between(page, QStringLiteral("<span class=\"pagnCur\">"), QStringLiteral("</span>")).trimmed();
}

QList<ListEntry> ListEntries(const QString &page, Site site)
{
    // The list is cut where the hidden "next results" block begins, so only the entries shown on
    // this page are matched.
    QString list = page;
    for (const char *cut : {"<div id=\"results-atf-next\" style=\"display: none;\">"}) {
        const qsizetype at = Web::IndexOfText(list, QLatin1String(cut));
        if (at >= 0)
            list = list.left(at);
    }
    // The Japanese site always uses the result list items. For the US site, the first layout
    // marker found picks the pattern, and the detail-page anchor is the last fallback. Each lazy
    // .*? ends a match at the first closing tag after its start.
    QString pattern;
    if (site == Site::Jp)
        pattern = QStringLiteral("<li id=\"result_.*?</li>");
    else if (Web::ContainsText(list, QLatin1String("<h3 class=\"newaps\">")))
        pattern = QStringLiteral("<h3 class=\"newaps\">.*?</div>");
    else if (Web::ContainsText(list, QLatin1String("<td style=\"text-align: left; vertical-align: top; height; 280;")))
        pattern = QStringLiteral("<td style=\"text-align: left; vertical-align: top; height; 280;.*?</td>");
    else if (Web::ContainsText(list, QLatin1String("<div class=\"s-item-container\">")))
        pattern = QStringLiteral("<div class=\"s-item-container\">.*?</span>");
    else
        pattern = QStringLiteral("<a class=\"a-link-normal s-access-detail-page  a-text-normal\".*?</span>");
    const QRegularExpression re(pattern, kLoose);
    QList<ListEntry> out;
    for (auto it = re.globalMatch(list); it.hasNext();) {
        const QString m = it.next().captured();
        const QString url = absolute(between(m, QStringLiteral("href=\""), QStringLiteral("\"")), site);
        // Matches without an href are dropped, so the list may hold fewer entries than matches.
        if (url.isEmpty())
            continue;
        // The title is taken from the bold span, then from the title attribute, then from <b>. It
        // may still be empty after all three.
        QString title = between(m, QStringLiteral("<span class=\"lrg bold\">"), QStringLiteral("</span>"));
        if (title.trimmed().isEmpty())
            title = between(m, QStringLiteral("title=\""), QStringLiteral("\""));
        if (title.trimmed().isEmpty())
            title = between(m, QStringLiteral("<b>"), QStringLiteral("</b>"));
        out.append({url, rendered(title)});
    }
    return out;
}

QString NextPage(const QString &page, Site site)
{
    // With no next-link block the href cut is empty, absolute() returns empty, and callers read
    // that as the last page.
    const QString block = site == Site::Jp
                              ? between(page, QStringLiteral(" id=\"pagnNextLink\""), QStringLiteral("</a>"))
                              : between(page, QStringLiteral("<a title=\"Next Page\""), QStringLiteral("</a>"));
    return absolute(between(block, QStringLiteral("href=\""), QStringLiteral("\"")), site);
}

QList<Format> Formats(const QString &page, Site site)
{
    // The pattern is static because it never changes. It takes both the plain and the selected
    // format buttons, each match ending at the first <br>.
    static const QRegularExpression re(
        QStringLiteral("(<span class=\"a-button a-spacing-mini a-button-toggle format\">|"
                       "<span class=\"a-button a-button-selected a-spacing-mini a-button-toggle format\">).*?<br>"),
        kLoose);
    QList<Format> out;
    for (auto it = re.globalMatch(page); it.hasNext();) {
        const QString m = it.next().captured();
        Format f;
        f.link = absolute(between(m, QStringLiteral("<a href=\""), QStringLiteral("\"")), site);
        f.name = rendered(between(m, QStringLiteral("<span>"), QStringLiteral("</span>")));
        // The selected button marks the format that this page itself shows.
        f.selected = Web::ContainsText(m, QLatin1String("a-button a-button-selected a-spacing-mini a-button-toggle format"));
        out.append(f);
    }
    return out;
}

bool Unavailable(const QString &page)
{
    // A case-sensitive test for the US site's English wording.
    return page.contains(QLatin1String("Pricing information not available."));
}

namespace {

QStringList galleryOf(const QString &page, Site site)
{
    // The first source block found is used. The Japanese colorImages block is tried only for that
    // site.
    QString source = between(page, QStringLiteral("'imageGalleryData'"), QStringLiteral("return data;"));
    if (source.isEmpty() && site == Site::Jp)
        source = between(page, QStringLiteral("'colorImages':"), QStringLiteral("};"));
    if (source.isEmpty())
        source = between(page, QStringLiteral("data[\"colorImages\"]"), QStringLiteral("return data;"));
    QString pattern, key;
    // The key is chosen by what the source holds: mainUrl, then hiRes (Japanese site only), else
    // the first string inside each "main" object.
    if (source.contains(QLatin1String("\"mainUrl\":\""))) {
        pattern = QStringLiteral("\"mainUrl\":\".*?\"");
        key = QStringLiteral("\"mainUrl\":\"");
    } else if (site == Site::Jp && source.contains(QLatin1String("\"hiRes\":\""))) {
        pattern = QStringLiteral("\"hiRes\":\".*?\"");
        key = QStringLiteral("\"hiRes\":\"");
    } else {
        // The escaped brace matches a literal '{'; key holds the same text unescaped for the cut.
        pattern = QStringLiteral("\"main\":\\{\".*?\"");
        key = QStringLiteral("\"main\":{\"");
    }
    const QRegularExpression re(pattern, kLoose);
    QStringList out;
    for (auto it = re.globalMatch(source); it.hasNext();) {
        QString url = between(it.next().captured(), key, QStringLiteral("\""));
        url = url.section(u'?', 0, 0).trimmed();
        if (!url.isEmpty())
            out << url;
    }
    return out;
}

double usPrice(const QString &page)
{
    // The price inside the selected format button comes first. If that text is empty or does not
    // read as a positive number, the single-quoted price span is tried next.
    const QString selected = between(page, QStringLiteral("<span class=\"a-button a-button-selected"), QStringLiteral("</a>"));
    QString p = between(selected, QStringLiteral("<span class=\"a-color-price\">"), QStringLiteral("</span>")).trimmed();
    if (p.isEmpty() || PriceOf(p) <= 0)
        p = between(page, QStringLiteral("<span class='a-color-price'>"), QStringLiteral("</span>")).trimmed();
    double price = PriceOf(p);
    const QList<QPair<QString, QString>> next = {
        {QStringLiteral("class=\"a-size-medium a-color-price\">"), QStringLiteral("</span>")},
        {QStringLiteral("<span class=\"a-color-price\">"), QStringLiteral("</span>")},
        {QStringLiteral("<input type=\"hidden\" name=\"displayedPrice\" value=\""), QStringLiteral("\"")},
        {QStringLiteral("<span class=\"a-color-base\">"), QStringLiteral("</span>")},
    };
    for (const auto &m : next) {
        // The fallbacks run in order only until a text that is not empty and reads as a number
        // (zero or more) is in hand.
        if (!p.isEmpty() && price >= 0)
            break;
        p = between(page, m.first, m.second).trimmed();
        price = PriceOf(p);
    }
    // Never negative: 0 when no marker yields a number.
    return price < 0 ? 0 : price;
}

QString usDescription(const QString &page)
{
    QString d = between(page, QStringLiteral("<div class=\"productDescriptionWrapper\">"), QStringLiteral("</div>"));
    // Parts are joined with a blank line between them, and blank parts are skipped. When the
    // description wrapper is empty, the first part added comes without a separator in front.
    const auto add = [&d](const QString &part) {
        if (part.trimmed().isEmpty())
            return;
        if (!d.isEmpty())
            d += QStringLiteral("\r\n\r\n");
        d += part;
    };
    add(between(page, QStringLiteral("<h2>Product Details</h2>"), QStringLiteral("<li><b>Average Customer Review:</b> ")));
    const QString bucket = between(page, QStringLiteral("<div class=\"bucket\" id=\"productDescription\">"), QStringLiteral("<script "));
    if (!bucket.trimmed().isEmpty())
        add(QStringLiteral("<div class=\"bucket\" id=\"productDescription\">") + bucket);
    // A percent-encoded description embedded in script is decoded as UTF-8.
    add(QUrl::fromPercentEncoding(between(page, QStringLiteral("productDescriptionSource%22%3E"), QStringLiteral("\";")).toUtf8()));
    const QString details = between(page, QStringLiteral("<h2>Product details</h2>"), QStringLiteral("</ul>"));
    if (!details.isEmpty()) {
        // The product-details block gets its links removed and its line breaks stripped before it
        // is added.
        QString block = Web::DeleteLinkFromStr(QStringLiteral("<h2>Product details</h2>") + details + QStringLiteral("</ul>"), false);
        block.remove(u'\r');
        block.remove(u'\n');
        add(block);
    }
    return d;
}

QString jpDescription(const QString &page, const QStringList &gallery)
{
    QString bullets = between(page, QStringLiteral("<div id=\"feature-bullets\" class=\"a-section a-spacing-medium a-spacing-top-small\">"),
                              QStringLiteral("</div>"));
    if (bullets.isEmpty())
        bullets = between(page, QStringLiteral("<div class=\"a-section a-spacing-medium a-spacing-top-small\" "), QStringLiteral("</div>"));
    const QString product = between(page,
                                    QStringLiteral("<div id=\"productDescription_feature_div\" data-feature-name=\"productDescription\" "
                                                   "data-template-name=\"productDescription\" class=\"a-row feature\">"),
                                    QStringLiteral("<style type=\"text/css\">"));
    // Bullets and product description are joined, each followed by its own end marker, so both
    // markers are present even when the text is empty.
    QString d = bullets + QStringLiteral("<br><!--desc1 end--><br>") + product + QStringLiteral("<br><!--desc2 end--><br>");
    if (d.size() < 21)
        d = between(page, QStringLiteral("<div class=\"bucket\" id=\"quickPromoBucketContent\">"),
                    QStringLiteral("<script type=\"text/javascript\">"));
    QString pictures;
    // Each gallery picture is added as an img tag after the start marker, in gallery order.
    for (const QString &url : gallery)
        pictures += QStringLiteral("<img src=\"") + url + QStringLiteral("\" /><br>");
    return d + QStringLiteral("<br><br><!--PicListDesc start-->") + pictures;
}

} // namespace

Product ParseProduct(const QString &page, Site site, bool withDescription)
{
    Product p;
    if (site == Site::Us) {
        p.title = rendered(firstOf(page, {
            {QStringLiteral("<span id=\"productTitle\" class=\"a-size-large\">"), QStringLiteral("</span>")},
            {QStringLiteral("<span id=\"productTitle\" class=\"a-size-extra-large\">"), QStringLiteral("</span>")},
            {QStringLiteral("<h1 class=\"parseasinTitle \">"), QStringLiteral("</h1>")},
            {QStringLiteral("<span id=\"ebooksProductTitle\" class=\"a-size-extra-large\">"), QStringLiteral("</span>")},
            {QStringLiteral("<span id=\"ebooksProductTitle\" class=\"a-size-extra-large a-text-bold\">"), QStringLiteral("</span>")},
        }));
        // The US format name comes from the selected button's span, or else from the large
        // secondary span. It is appended after two spaces, as in "Title  Kindle Edition".
        QString format = between(between(page, QStringLiteral("<a href=\"javascript:void(0)\" class=\"a-button-text\" role=\"button\">"),
                                         QStringLiteral("<br>")),
                                 QStringLiteral("<span>"), QStringLiteral("</span>"));
        if (format.trimmed().isEmpty())
            format = between(page, QStringLiteral("<span class=\"a-size-large a-color-secondary a-text-normal\">"), QStringLiteral("</span>"));
        if (!format.trimmed().isEmpty())
            p.title += QStringLiteral("  ") + rendered(format);
        p.price = usPrice(page);
        // The ASIN is taken from the hidden ASIN input first, then from ASIN.0, then from the JSON
        // "asin" field; it is empty when all three are missing.
        p.asin = firstOf(page, {
            {QStringLiteral("<input type=\"hidden\" id=\"ASIN\" name=\"ASIN\" value=\""), QStringLiteral("\"")},
            {QStringLiteral("<input type=\"hidden\" name=\"ASIN.0\" value=\""), QStringLiteral("\"")},
            {QStringLiteral("\"asin\":\""), QStringLiteral("\"")},
        });
    } else {
        QString title = firstOf(page, {
            {QStringLiteral("<span id=\"ebooksProductTitle\" class=\"a-size-extra-large\">"), QStringLiteral("</span>")},
            {QStringLiteral("id=\"ebooksProductTitle\">"), QStringLiteral("</span>")},
        });
        if (title.isEmpty()) {
            // Without an ebook title the page title is used. Each host prefix (full-width colon,
            // bar, or the bare host) is tested in turn and stripped when present.
            title = between(page, QStringLiteral("<title>"), QStringLiteral("</title>")).trimmed();
            for (const QString &prefix : {kJpHost + QStringLiteral("："), kJpHost + QStringLiteral("|"), kJpHost})
                if (title.startsWith(prefix, Qt::CaseInsensitive))
                    title = title.mid(prefix.size()).trimmed();
        }
        p.title = rendered(title);
        QString price = between(page, QStringLiteral(" class=\"a-color-price\">"), QStringLiteral("</span>"));
        // The price span may hold nested tags; the text after the last '>' is the final visible
        // text.
        if (price.contains(u'>'))
            price = price.section(u'>', -1);
        if (price.trimmed().isEmpty())
            price = between(page, QStringLiteral("class=\"a-size-medium a-color-price\">"), QStringLiteral("</span>"));
        if (price.trimmed().isEmpty())
            price = between(page, QStringLiteral("class=\"a-color-price price3P  a-text-bold\">"), QStringLiteral("</span>"));
        // Yen: a whole number.
        p.price = qMax(0.0, double(qint64(PriceOf(price))));
        p.asin = firstOf(page, {
            {QStringLiteral("<input type=\"hidden\" id=\"ASIN\" name=\"ASIN\" value=\""), QStringLiteral("\"")},
            {QStringLiteral("\"ASIN\" : \""), QStringLiteral("\"")},
        });
    }
    // The main picture comes from data-old-hires, then from mainUrl.
    p.mainPicture = firstOf(page, {
        {QStringLiteral("\" data-old-hires=\""), QStringLiteral("\"")},
        {QStringLiteral("\"mainUrl\":\""), QStringLiteral("\"")},
    });
    if (p.mainPicture.isEmpty()) {
        const QString tag = between(page, QStringLiteral("class=\"a-dynamic-image\""), QStringLiteral(">"));
        const QString dyn = between(tag, QStringLiteral("data-a-dynamic-image=\""), QStringLiteral("\""));
        // Otherwise the first http address in the dynamic-image attribute is used, cut at the
        // first '&', with the SX258 size text replaced by SX385.
        const qsizetype h = dyn.indexOf(QLatin1String("http"));
        if (h >= 0) {
            QString u = dyn.mid(h);
            u = u.section(u'&', 0, 0);
            p.mainPicture = u.replace(QLatin1String("SX258"), QLatin1String("SX385"));
        }
    }
    p.gallery = galleryOf(page, site);
    // The description is built only when asked for. The Japanese one ends with the gallery, so the
    // gallery must be parsed first.
    if (withDescription)
        p.description = site == Site::Us ? usDescription(page) : jpDescription(page, p.gallery);
    else if (site == Site::Jp)
        p.description.clear();
    return p;
}

} // namespace Amazon
