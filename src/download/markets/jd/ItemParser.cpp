/*
 * Parses one JD item page, together with the price and description answers already read, into an
 * App::ItemRecord and the list of pictures to download, or into a reason it is not saved. Each
 * reader cuts text between fixed markers, and firstOf takes the first non-blank candidate, so
 * several page layouts are read by one function. ParseItemPages calls the readers in order: id and
 * title, shipping and price, main picture and gallery in the chosen size folder, then the
 * description. The description answer wins over the page's own text unless it is blank. Lazy
 * picture attributes then become src, and styles are inlined when asked. Nothing here touches the
 * network.
 */
#include "ItemParser.h"

#include "Hosts.h"
#include "InlineStyles.h"
#include "ListParser.h"
#include "PageText.h"
#include "download/SafePath.h"
#include "web/JsonText.h"

#include <QUrl>

namespace Jd {

using namespace Text;
using Web::ContainsText;

bool LooksLikeItem(const QString &page)
{
    // A page passes with either a sku id or a title; one with neither takes ParseItemPages' early
    // not-an-item return.
    return !SkuId(page).isEmpty() || !ItemTitle(page).isEmpty();
}

QString ItemTitle(const QString &page)
{
    // Candidates in order: the h1 inside div#name, the sku-name block, the p-name block, then the
    // first image's alt text. When p-name wraps the title in a link, only the link's text is
    // taken.
    const QString pName = Web::TextBetween(page, u"<div class=\"p-name\">", u"</div>");
    return firstOf({Web::TextBetween(Web::TextBetween(page, u"<div id=\"name\">", u"</div>"), u"<h1>", u"</h1>"),
                    Web::TextBetween(page, u"<div class=\"sku-name\">", u"</div>"),
                    ContainsText(pName, u"<a ") ? linkText(pName) : pName,
                    Web::TextBetween(page, u"<img alt=\"", u"\"")});
}

QString SkuId(const QString &page)
{
    // The script's "skuid: " value, which ends at the next comma, is preferred over a data-id
    // attribute; firstOf trims whichever is taken.
    return firstOf({Web::TextBetween(page, u"skuid: ", u","), Web::TextBetween(page, u"data-id=\"", u"\"")});
}

QString PriceServiceUrl(const QString &skuId)
{
    // The sku is percent-encoded so that it cannot split the query; sku 100012, for example, gives
    // kPriceService?skuid=J_100012&type=1... with the rest of the query fixed.
    return kPriceService + QStringLiteral("?skuid=J_") + QString::fromLatin1(QUrl::toPercentEncoding(skuId))
           + QStringLiteral("&type=1&area=1_72_4137&callback=cnp");
}

double PriceOfAnswer(const QString &answer)
{
    bool ok = false;
    // Only the first "p" field is read. For example, "p":"59.90" gives 59.90, while "p":"-1", a
    // missing field or text that is not a number all give 0.
    const double price = between(answer, u"\"p\":\"", u"\"").toDouble(&ok);
    // The service answers -1 for an item without a price.
    return ok && price > 0 ? price : 0;
}

QString DescriptionAddress(const QString &page, const QString &pageUrl)
{
    // A missing desc value stays empty, because CompleteUrl returns empty for a blank link; a
    // present one is made absolute against the page address.
    return CompleteUrl(Web::TextBetween(page, u"desc: '", u"'"), pageUrl);
}

QString PageDescription(const QString &page)
{
    // Both candidates run up to the promises block. The second end marker has no closing ">", so
    // it also stops at a div#promises that carries more attributes.
    return firstOf({Web::TextBetween(page, u"<div class=\"detail-content\">", u"<div id=\"promises\">"),
                    Web::TextBetween(page, u"<div class=\"detail-content-item\">", u"<div id=\"promises\"")});
}

QString DescriptionOfAnswer(const QString &answer)
{
    // Read as JSON where it is JSON: every escape comes out decoded.
    if (const std::optional<QJsonObject> o = Web::JsonObjectOf(answer)) {
        const QJsonValue content = o->value(QStringLiteral("content"));
        if (content.isString())
            return content.toString();
    }
    // An answer that is not a JSON object, such as one wrapped in showdesc(...), has its content
    // cut out by hand: first up to the date field, and otherwise up to the closing "}).
    QString desc = Web::TextBetween(answer, u"showdesc({\"content\":\"", u"\",\"date\":");
    if (desc.isEmpty())
        desc = Web::TextBetween(answer, u"\"content\":\"", u"\"})");
    // Escaped line breaks are dropped rather than decoded, and only escaped quotes are unescaped;
    // every other escape stays as written.
    desc.remove(QStringLiteral("\\n"));
    desc.remove(QStringLiteral("\\r"));
    return desc.replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

QString PictureFolder(const QString &typed)
{
    const QString t = Web::Trim(typed);
    // One folder name of letters and digits ("n12", "n1"); anything else
    // would change the address's path.
    for (const QChar c : t)
        if (!c.isLetterOrNumber() || c.unicode() > 0x7f)
            return QStringLiteral("n12");
    // For example, " n5 " gives "n5", while "n5/x", "n五" or a blank entry gives "n12".
    return t.isEmpty() ? QStringLiteral("n12") : t;
}

QString MainPicture(const QString &page, const QString &picDir, const QString &pageUrl)
{
    // A script "src: '...'" value is a path under the picture host, joined with the size folder:
    // src 'jfs/a.jpg' with folder n5 gives kPictureHost/n5/jfs/a.jpg. Without that value, the src
    // of the first img-hover image is completed against the page.
    const QString src = between(page, u"src: '", u"'");
    if (!src.isEmpty())
        return kPictureHost + u'/' + picDir + u'/' + src;
    return CompleteUrl(Web::TextBetween(Web::TextBetween(page, u"<img class='img-hover'", u">"), u"src='", u"'"), pageUrl);
}

QStringList Gallery(const QString &page, const QString &picDir, bool onlyOne, const QString &pageUrl)
{
    static const QRegularExpression single = pattern(QStringLiteral("src\\='.*?'"));
    static const QRegularExpression dbl = pattern(QStringLiteral("src\\=\\\".*?\\\""));
    const QString area = Web::TextBetween(page, u" class=\"spec-items\"", u"</ul>");
    QStringList out;
    // The gallery area is tested for src=' to decide whether single-quoted or double-quoted
    // sources are matched.
    for (const QString &m : matches(area, ContainsText(area, u"src='") ? single : dbl)) {
        // Drops the 5-character src=' or src=" prefix and the closing quote. For example, the
        // 15-character match src='//a/b.jpg' gives //a/b.jpg.
        QString url = m.mid(5, m.size() - 6);
        // Thumbnail size folders become the chosen folder and the small-size jfs prefixes become
        // plain /jfs/, so each gallery address points at the chosen size.
        for (const char *dir : {"/n9/", "/n5/", "/n8/", "/n7/", "/n6/", "/n4/"})
            url.replace(QLatin1String(dir), u'/' + picDir + u'/');
        url.replace(QLatin1String("/s54x54_jfs/"), QLatin1String("/jfs/"));
        url.replace(QLatin1String("/s75x75_jfs/"), QLatin1String("/jfs/"));
        url = CompleteUrl(url, pageUrl);
        // Links that complete to empty, such as "#" links, javascript links, or relative ones
        // without a usable page address, are skipped without counting toward onlyOne.
        if (url.isEmpty())
            continue;
        out << url;
        if (onlyOne)
            break;
    }
    return out;
}

namespace {

// Lazy pictures become plain ones, and take a scheme.
QString PlainPictures(QString desc)
{
    desc.replace(QStringLiteral("data-lazyload="), QStringLiteral("src="), Qt::CaseInsensitive);
    desc.replace(QStringLiteral("data-src="), QStringLiteral("src="), Qt::CaseInsensitive);
    // Only double-quoted protocol-relative sources get "http:"; single-quoted ones are left as
    // they are.
    return desc.replace(QStringLiteral("src=\"//"), QStringLiteral("src=\"http://"), Qt::CaseInsensitive);
}

} // namespace

ParsedItem ParseItemPages(const ItemPages &pages, const ItemShape &shape)
{
    ParsedItem p;
    const QString &page = pages.page;
    // An error or notice page is no item to store under a made-up id.
    if (!LooksLikeItem(page)) {
        // p keeps its default NotItem outcome and an empty record; only the message is set.
        p.message = QStringLiteral("不是商品页面(没有商品编号和标题)：") + pages.url;
        return p;
    }
    App::ItemRecord &r = p.record;
    r.itemId = SkuId(page);
    // LooksLikeItem accepts a title alone, so an item without a sku id is named by its read time:
    // 17 digits running from the year down to the milliseconds.
    if (r.itemId.isEmpty())
        r.itemId = pages.readAt.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    // The row keeps the id whole; files take it through safeFileName.
    const QString fileId = Download::safeFileName(r.itemId, Download::kMaxIdBytes);
    r.itemUrl = pages.url;
    r.title = ItemTitle(page);
    r.auctionType = QStringLiteral("b");
    // The text 免运费 anywhere on the page picks shipping option 2; otherwise option 1 is used.
    r.shippingOption = page.contains(QStringLiteral("免运费")) ? 2 : 1;
    r.quantity = 599;
    r.category = 0;
    // When the price answer was not asked or failed, the price is 0.
    r.price = pages.price.ok() ? PriceOfAnswer(pages.price.text) : 0;

    const QString picDir = PictureFolder(shape.picDir);
    const QString main = MainPicture(page, picDir, pages.url);
    if (!main.isEmpty()) {
        r.pictUrl = main;
        r.localPic = fileId + QStringLiteral(".jpg");
        p.pictures.append({main, r.localPic});
    }
    const QStringList gallery = Gallery(page, picDir, shape.onlyOnePic, pages.url);
    // Gallery files are numbered from 1 (fileId_1.jpg and so on) and all of them are downloaded,
    // but only the first five names enter picList, each followed by ';'. Seven gallery pictures,
    // for example, give a picList of fileId_1.jpg; through fileId_5.jpg;.
    for (int n = 1; n <= gallery.size(); ++n) {
        const QString name = fileId + u'_' + QString::number(n) + QStringLiteral(".jpg");
        p.pictures.append({gallery[n - 1], name});
        if (n <= 5)
            r.picList += name + u';';
    }

    // The page's own description is the fallback when the description answer was not read or
    // yields only blank text.
    QString desc = PageDescription(page);
    if (pages.description.ok()) {
        const QString answered = DescriptionOfAnswer(pages.description.text);
        if (!Web::IsBlank(answered))
            desc = answered;
    }
    desc = PlainPictures(desc);
    if (shape.correctStyle) {
        const InlinedStyles styled = InlineStyles(desc);
        desc = styled.html;
        // A style pass that ran out still saves the description; only a log note is added.
        if (styled.bounded)
            p.notes << StylePassesMessage();
    }
    r.description = desc;
    // Record is the outcome only on this path; every early return keeps NotItem.
    p.outcome = ParsedItem::Record;
    return p;
}

} // namespace Jd
