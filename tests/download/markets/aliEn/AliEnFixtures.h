/*
 * Builds the HTML of a fake shop on the Alibaba English site and registers it, with its pictures,
 * on a Test::FakeMarket. The two listings split the three products differently: gallery page 1
 * lists 601 and 602 and page 2 lists 603, while category page 1 lists 601 and 603 and links to
 * page 2, which lists 602. Callers run serveShop once before a run and may override single routes
 * afterwards. productHits then counts how often the product pages were fetched.
 */
#pragma once
// A small fake shop on the Alibaba English site: two gallery pages, a
// category of two list pages, product pages made from one template (UTF-8,
// declared in their head) and their pictures.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QImage>
#include <QString>

namespace AliEnFixtures {

inline const QString kHost = QStringLiteral("acme.en.alibaba.com");
inline const QString kShop = QStringLiteral("https://acme.en.alibaba.com");
inline const QString kCategory = QStringLiteral("https://acme.en.alibaba.com/productgrouplist-100/Bolts.html");

struct Product {
    const char *id;
    const char *title;
    const char *price;   // the FOB price text
};
// The titles hold characters outside Latin-1 (an en dash and curly quotes), so a wrongly decoded
// page shows in the saved title. The prices cover a range and a thousands separator, which the
// tests expect to be read as 1.5 and 1250.
inline const Product kProducts[] = {{"601", "Steel Bolt – M8 “Heavy”", "US $1.50 - 3.00 / Piece"},
                                    {"602", "Hex Nut M6", "US $1,250.00 / Ton"},
                                    {"603", "Wall Anchor", "US $0.20 / Piece"}};

inline QString productPage(const Product &p, int thumbs = 6)
{
    const QString id = QString::fromLatin1(p.id);
    QString gallery;
    for (int n = 1; n <= thumbs; ++n)
        gallery += QStringLiteral("<div class=\"thumb\"><img src=\"https://sc01.alicdn.com/kf/%1_t%2.jpg\"></div>\n").arg(id).arg(n);
    // The multi-argument arg() fills %1 to %4 in one pass, so each marker is replaced wherever it
    // occurs, the title three times. The picture addresses built from the id match the ones
    // serveProduct routes.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\" /><title>%2</title>\n"
               "<link rel=\"canonical\" href=\"https://acme.en.alibaba.com/product/%1/item.html\"></head><body>\n"
               "<script>var detail = {'subject': '%2', 'id': '%1'};</script>\n"
               "<table><tr><th>FOB Price:</th><td>%3</td></tr></table>\n"
               "<img class=\"pic\" src=\"https://sc01.alicdn.com/kf/%1_main.jpg\" />\n%4"
               "<div class=\"mod-detail\"><p>About %2 <img data-lazyload=\"https://sc01.alicdn.com/kf/%1_d.jpg\"></p></div>"
               "<div class=\"ui-tab-pane transaction-history-content\" id=\"transaction-history\"></div></body></html>")
        .arg(id, QString::fromUtf8(p.title), QString::fromUtf8(p.price), gallery);
}

inline QString entry(const Product &p)
{
    return QStringLiteral("<div class=\"product-title\"><a href=\"/product/%1/item.html\" title=\"%2\">%2</a></div>\n")
        .arg(QString::fromLatin1(p.id), QString::fromUtf8(p.title));
}

inline QString galleryPage(int page)
{
    const QString items = page == 1 ? entry(kProducts[0]) + entry(kProducts[1]) : entry(kProducts[2]);
    // After the two-argument arg() has filled %1 and %2, the chained arg(page) replaces the lowest
    // marker left, %3. Page 2 therefore shows the pager label "2 / 2".
    return QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body><script>var page = {domainUrl : \"%1\", "
                          "totalPages : 2};</script>\n%2<div class=\"pager\"><label class=\"ui-pager-label\">%3 / 2</label></div>"
                          "</body></html>")
        .arg(kShop, items)
        .arg(page);
}

inline QString categoryPage(int page)
{
    const QString items = page == 1 ? entry(kProducts[0]) + entry(kProducts[2]) : entry(kProducts[1]);
    // Only page 1 carries the Next link, so a walk that follows it stops after page 2. Unlike the
    // gallery pages, these pages declare no charset.
    const QString next = page == 1 ? QStringLiteral("<a class=\"ui-pagination-next\" href=\"/productgrouplist-100-2/Bolts.html\">Next</a>")
                                   : QString();
    return QStringLiteral("<html><body><script>var page = {domainUrl : \"%1\", totalPages : 2};</script>\n%2"
                          "<span class=\"ui-pagination-active\">%3</span>%4</body></html>")
        .arg(kShop, items)
        .arg(page)
        .arg(next);
}

inline Test::FakeMarket::Response page(const QString &html)
{
    // The body is UTF-8 but the content type is plain "text/html" with no charset, so the page's
    // own meta declaration is the only hint to its encoding.
    Test::FakeMarket::Response r = Test::FakeMarket::html(html.toUtf8());
    r.contentType = "text/html";
    return r;
}

inline QByteArray jpeg(int w = 70, int h = 50)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

inline void serveProduct(Test::FakeMarket &m, const Product &p, const QByteArray &picture)
{
    const QString id = QString::fromLatin1(p.id);
    m.route(kHost, "/product/" + id + "/item.html", page(productPage(p)));
    Test::FakeMarket::Response pic;
    pic.body = picture;
    pic.contentType = "image/jpeg";
    m.route("sc01.alicdn.com", "/kf/" + id + "_main.jpg", pic);
    // Six thumbnails, matching productPage's default, each served with the same bytes as the main
    // picture.
    for (int n = 1; n <= 6; ++n)
        m.route("sc01.alicdn.com", QStringLiteral("/kf/%1_t%2.jpg").arg(id).arg(n), pic);
}

inline void serveShop(Test::FakeMarket &m)
{
    for (int k = 1; k <= 2; ++k)
        m.route(kHost, QStringLiteral("/productlist-%1.html?isGallery=Y").arg(k), page(galleryPage(k)));
    m.route(kHost, "/productgrouplist-100/Bolts.html", page(categoryPage(1)));
    m.route(kHost, "/productgrouplist-100-2/Bolts.html", page(categoryPage(2)));
    const QByteArray picture = jpeg();
    for (const Product &p : kProducts)
        serveProduct(m, p, picture);
}

inline int productHits(const Test::FakeMarket &m)
{
    // Sums the hits on the three product pages: a full shop run gives 3, a title-only run 0.
    int n = 0;
    for (const Product &p : kProducts)
        n += m.hits(kHost, "/product/" + QString::fromLatin1(p.id) + "/item.html");
    return n;
}

} // namespace AliEnFixtures
