/*
 * Builds the pages, picture bytes and routes of a fake Amazon that the download tests serve
 * through FakeMarket. The page builders (gallery, format buttons, product, list pages, the
 * Japanese product and the robot check) only return strings. utf8 wraps a string as an HTML
 * response with a UTF-8 charset, and serve registers every route on the market it is given.
 * TestCmdDownload calls serve a second time to put back a route that it had replaced with a 503.
 */
#pragma once
// A small fake Amazon: a US search of two list pages (a product with three
// formats, a product with eight gallery pictures met on both pages) and a
// Japanese product, served over HTTPS as UTF-8.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QImage>
#include <QString>

namespace AmazonFixtures {

inline const QString kUs = QStringLiteral("www.amazon.com");
inline const QString kJp = QStringLiteral("www.amazon.co.jp");
inline const QString kSearch = QStringLiteral("https://www.amazon.com/s?k=clock");

// Writes n gallery entries numbered 1 to n, each with a trailing comma. hiRes is null, so mainUrl
// is the only address each entry gives; n of 0 gives an empty array.
inline QString gallery(const QString &asin, int n)
{
    QString pics;
    for (int i = 1; i <= n; ++i)
        pics += QStringLiteral("{\"hiRes\":null,\"mainUrl\":\"https://images.amazon.com/%1_%2.jpg\"},").arg(asin).arg(i);
    return QStringLiteral("<script>var data = {'imageGalleryData' : [%1]}; return data;</script>").arg(pics);
}

// One format button; the selected one has no link of its own on the page.
inline QString button(const QString &name, const QString &asin, bool selected)
{
    // The selected button gets an extra class. Every button shows $9.99, which is why the selected
    // Hardcover row stores 9.99 and not its page's $25.00.
    return QStringLiteral("<span class=\"a-button %1a-spacing-mini a-button-toggle format\"><span class=\"a-button-inner\">"
                          "<a href=\"/dp/%2\" class=\"a-button-text\"><span>%3</span><br><span class=\"a-color-price\">$9.99</span></a></span></span>")
        .arg(selected ? QStringLiteral("a-button-selected ") : QString(), asin, name);
}

inline QString product(const QString &asin, const QString &title, const QString &price, int pictures, const QString &formats = {})
{
    // The placeholders are %1 ASIN, %2 title, %3 price, %4 gallery and %5 format buttons. The main
    // picture, _main.jpg, sits apart from the gallery.
    return QStringLiteral("<html><body><span id=\"productTitle\" class=\"a-size-large\">%2</span>\n%5\n"
                          "<span class=\"a-size-medium a-color-price\">%3</span>\n"
                          "<input type=\"hidden\" id=\"ASIN\" name=\"ASIN\" value=\"%1\">\n"
                          "<img class=\"a-dynamic-image\" data-old-hires=\"https://images.amazon.com/%1_main.jpg\">\n%4\n"
                          "<div class=\"productDescriptionWrapper\">About %2</div></body></html>")
        .arg(asin, title, price, gallery(asin, pictures), formats);
}

inline QString threeFormats()
{
    // The selected Hardcover button carries the same ASIN as the product page these buttons are
    // placed on.
    return button("Hardcover", "B0HARD0001", true) + button("Paperback", "B0PAPE0001", false) + button("Kindle Edition", "B0KIND0001", false);
}

inline QString listEntry(const QString &asin, const QString &title)
{
    return QStringLiteral("<h3 class=\"newaps\"><a href=\"https://www.amazon.com/dp/%1\"><span class=\"lrg bold\">%2</span></a></div>\n")
        .arg(asin, title);
}

inline QString listPage(int page)
{
    // Page 1 lists the hardcover product and the wall clock and links to page 2 with an
    // &amp;-escaped query. Page 2 lists the wall clock again and has no next link, so the walk
    // stops there and the repeat is met once.
    if (page == 1)
        return QStringLiteral("<html><body><span class=\"pagnCur\">1</span>%1%2"
                              "<a title=\"Next Page\" id=\"pagnNextLink\" class=\"pagnNext\" href=\"/s?k=clock&amp;page=2\">Next</a>"
                              "</body></html>")
            .arg(listEntry("B0HARD0001", "Clocks"), listEntry("B000000002", "Wall Clock"));
    return QStringLiteral("<html><body><span class=\"pagnCur\">2</span>%1</body></html>").arg(listEntry("B000000002", "Wall Clock"));
}

inline ::Test::FakeMarket::Response utf8(const QString &text)
{
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(text.toUtf8());
    // The explicit UTF-8 charset lets the non-ASCII titles and prices decode.
    r.contentType = "text/html; charset=utf-8";
    return r;
}

inline QByteArray jpeg()
{
    // A 30 by 30 dark red image saved as JPEG into memory; every picture route serves these same
    // bytes.
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return bytes;
}

inline void servePictures(::Test::FakeMarket &m, const QString &asin, int n)
{
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(jpeg());
    pic.contentType = "image/jpeg";
    // Routes the n gallery pictures, then the main picture.
    for (int i = 1; i <= n; ++i)
        m.route("images.amazon.com", QStringLiteral("/%1_%2.jpg").arg(asin).arg(i), pic);
    m.route("images.amazon.com", QStringLiteral("/%1_main.jpg").arg(asin), pic);
}

inline QString jpProduct()
{
    // There is no productTitle span here: the expected title comes from the title element after
    // the site name and full-width colon, with its numeric entity decoded. The price uses a yen
    // sign and a thousands comma, and the feature bullets hold the description.
    return QStringLiteral("<html><head><title>www.amazon.co.jp： 置き時計 &#12450;</title></head><body>"
                          "<span class=\"a-size-medium a-color-price\">￥ 2,480</span>"
                          "<input type=\"hidden\" id=\"ASIN\" name=\"ASIN\" value=\"B0JAPAN001\">")
        + gallery("B0JAPAN001", 2)
        + QStringLiteral("<div id=\"feature-bullets\" class=\"a-section a-spacing-medium a-spacing-top-small\">"
                         "<ul><li>静音</li></ul></div></body></html>");
}

// What the Japanese site answers a program in a hurry.
inline QString robotCheck()
{
    // A page with only a captcha form and no product data.
    return QStringLiteral("<html><body><form action=\"/errors/validateCaptcha\">Robot Check</form></body></html>");
}

inline void serve(::Test::FakeMarket &m)
{
    // Both list addresses are routed exactly as the next link resolves, with &amp; decoded.
    m.route(kUs, "/s?k=clock", utf8(listPage(1)));
    m.route(kUs, "/s?k=clock&page=2", utf8(listPage(2)));
    m.route(kUs, "/dp/B0HARD0001", utf8(product("B0HARD0001", "Clocks", "$25.00", 1, threeFormats())));
    m.route(kUs, "/dp/B0PAPE0001", utf8(product("B0PAPE0001", "Clocks", "$12.50", 1)));
    m.route(kUs, "/dp/B0KIND0001", utf8(product("B0KIND0001", "Clocks", "$7.99", 1)));
    // The wall clock carries eight gallery pictures and a price with a thousands comma.
    m.route(kUs, "/dp/B000000002", utf8(product("B000000002", "Wall Clock", "$1,234.56", 8)));
    for (const char *asin : {"B0HARD0001", "B0PAPE0001", "B0KIND0001"})
        servePictures(m, asin, 1);
    servePictures(m, "B000000002", 8);
    m.route(kJp, "/dp/B0JAPAN001", utf8(jpProduct()));
    servePictures(m, "B0JAPAN001", 2);
}

} // namespace AmazonFixtures
