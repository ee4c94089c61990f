/*
 * Builds the fake Rakuten used by the custom-site tests: helpers encode text into a chosen
 * charset, compose list and item pages, render a small JPEG, and serve() routes all of them onto a
 * FakeMarket. The list spans two Shift-JIS pages joined by a pager; item a001 shows seven pictures
 * in the imgsrc gallery, b002 two in the limited-id gallery, and c003 is sent in EUC-JP with a
 * matching meta tag. shipTables copies the built site tables and sjis.txt into a program folder,
 * and tests call it before a run reads them. kShopxTable describes an extra site purely through
 * marker pairs and patterns.
 */
#pragma once
// A small fake Rakuten (Shift-JIS list of two pages, item pages with a
// gallery of seven pictures, one in EUC-JP, one without an item code), the
// shipped site tables copied into a throw-away program folder, and a site
// added by a marker table alone.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringEncoder>

namespace CustomFixtures {

// The first list page; page 2 is routed at this path plus "?p=2".
inline const QString kList = QStringLiteral("http://search.rakuten.co.jp/search/mall/-/100371-/");
inline const QString kItemHost = QStringLiteral("item.rakuten.co.jp");
inline const QString kPicHost = QStringLiteral("image.rakuten.co.jp");

// The tables the build ships, copied into the program folder `dir`.
inline void shipTables(const QString &dir)
{
    // The shipped tables are looked for in ../program/ beside the test binary, and only *.json and
    // *.txt files in its sites folder are copied.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/");
    QDir().mkpath(dir + QStringLiteral("/sites"));
    // QFile::copy does not overwrite, so a table already in the folder stays as it is.
    for (const QString &f : QDir(shipped + QStringLiteral("sites")).entryList({"*.json", "*.txt"}, QDir::Files))
        QFile::copy(shipped + QStringLiteral("sites/") + f, dir + QStringLiteral("/sites/") + f);
    QFile::copy(shipped + QStringLiteral("sjis.txt"), dir + QStringLiteral("/sjis.txt"));
}

inline QByteArray encoded(const QString &text, const char *charset)
{
    QStringEncoder e(charset);
    return e.encode(text);
}

// The content type is overwritten with a bare "text/html" carrying no charset, which leaves the
// encoding to the bytes and any meta tag.
inline ::Test::FakeMarket::Response page(const QString &text, const char *charset = "Shift_JIS")
{
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(encoded(text, charset));
    r.contentType = "text/html";
    return r;
}

inline QString listEntry(const QString &id, const QString &title)
{
    return QStringLiteral("<td style=\"padding:0px 2px\"><a href=\"http://item.rakuten.co.jp/shop/%1/\" "
                          "class=\"category_itemnamelink\">%2</a><br>\n")
        .arg(id, title);
}

inline QString listPage(int page)
{
    // Page 1 declares Shift_JIS, holds two entries, and its pager marks 1 current with a link to
    // ?p=2; the a001 title carries "&amp;", which the CLI log expects as "&".
    if (page == 1)
        return QStringLiteral("<html><head><meta charset=\"Shift_JIS\"></head><body><table><tr>%1%2</tr></table>"
                              "<div class=\"pager\"><span class=\"thisPage\">1</span> "
                              "<a href=\"/search/mall/-/100371-/?p=2\">2</a></div></body></html>")
            .arg(listEntry("a001", QStringLiteral("置き時計 &amp; 目覚まし")), listEntry("b002", QStringLiteral("壁掛け時計")));
    // Page 2 holds one entry and links only back to page 1, so the walk ends there with three
    // entries in all.
    return QStringLiteral("<html><body><table><tr>%1</tr></table><div class=\"pager\">"
                          "<a href=\"/search/mall/-/100371-/\">1</a> <span class=\"thisPage\">2</span></div></body></html>")
        .arg(listEntry("c003", QStringLiteral("砂時計")));
}

// An item page: `pictures` in the "imgsrc" gallery, or the limited-id gallery.
inline QString itemPage(const QString &code, const QString &title, const QString &price, int pictures, bool limited = false,
                        const QString &head = {})
{
    QString gallery;
    for (int i = 1; i <= pictures; ++i) {
        const QString src = QStringLiteral("http://image.rakuten.co.jp/shop/%1_%2.jpg").arg(code.isEmpty() ? "x" : code).arg(i);
        // The limited layout wraps each picture in an img tag with a "?_ex=300x300" query, while
        // the plain one puts the bare address in imgsrc.
        gallery += limited ? QStringLiteral("<a class=\"rakutenLimitedId_ImageMain1-3\" href=\"#\"><img src=\"%1?_ex=300x300\"></a>\n").arg(src)
                           : QStringLiteral("<a imgsrc=\"%1\" href=\"#\">%2</a>\n").arg(src).arg(i);
    }
    // The hidden expid input carries the item code and is left out when the code is empty.
    const QString expid = code.isEmpty() ? QString() : QStringLiteral("<input type=\"hidden\" expid=\"%1\">").arg(code);
    // The title (%2) appears both in the name span and at the start of the description.
    return QStringLiteral("<html><head>%1</head><body><span class=\"item_name\"><b>%2</b></span>%3\n"
                          "<span class=\"price2\">%4</span>\n%5<span class=\"sale_desc\">%2の説明<br>静音</span></body></html>")
        .arg(head, title, expid, price, gallery);
}

inline QByteArray jpeg()
{
    // A 24×24 dark-blue picture encoded as JPEG in memory, so picture downloads receive real image
    // bytes.
    QImage img(24, 24, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return bytes;
}

// Routes code_1.jpg through code_n.jpg on kPicHost, the same addresses itemPage writes for that
// code and count.
inline void servePictures(::Test::FakeMarket &m, const QString &code, int n)
{
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(jpeg());
    pic.contentType = "image/jpeg";
    for (int i = 1; i <= n; ++i)
        m.route(kPicHost, QStringLiteral("/shop/%1_%2.jpg").arg(code).arg(i), pic);
}

inline void serve(::Test::FakeMarket &m)
{
    m.route("search.rakuten.co.jp", "/search/mall/-/100371-/", page(listPage(1)));
    m.route("search.rakuten.co.jp", "/search/mall/-/100371-/?p=2", page(listPage(2)));
    // The three prices are written differently: "1,980円", "￥12,800" and "価格 3,500 円".
    m.route(kItemHost, "/shop/a001/", page(itemPage("a001", QStringLiteral("置き時計 目覚まし"), QStringLiteral("1,980円"), 7)));
    m.route(kItemHost, "/shop/b002/", page(itemPage("b002", QStringLiteral("壁掛け時計"), QStringLiteral("￥12,800"), 2, true)));
    // c003 is encoded in EUC-JP and says so in its head, unlike the Shift-JIS default used
    // elsewhere.
    m.route(kItemHost, "/shop/c003/",
            page(itemPage("c003", QStringLiteral("砂時計"), QStringLiteral("価格 3,500 円"), 1, false,
                          QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">")),
                 "EUC-JP"));
    // The picture counts 7, 2 and 1 match the galleries passed to itemPage above.
    servePictures(m, "a001", 7);
    servePictures(m, "b002", 2);
    servePictures(m, "c003", 1);
}

// A shop site the program has no code for: its table alone.
inline const QByteArray kShopxTable = R"json({
  "site": "shopx",
  "caption": "下载ShopX",
  "row": 40,
  "shopPrefix": "shopx_",
  "home": "http://www.shopx.example/",
  "sample": "http://www.shopx.example/c/1",
  "charset": "UTF-8",
  "quantity": 20,
  "list": {
    "entry": "<li class=\"goods\">.*?</li>",
    "href": ["<a href=\"", "\""],
    "title": ["<h4>", "</h4>"],
    "currentPage": ["<b class=\"cur\">", "</b>"],
    "nextHref": ["<a class=\"next\" href=\"", "\""]
  },
  "item": {
    "title": ["<h1>", "</h1>"],
    "price": ["<em class=\"price\">", "</em>"],
    "code": ["data-sku=\"", "\""],
    "codeFromAddress": "/g/([0-9]+)",
    "stock": ["<i class=\"stock\">", "</i>"],
    "mainPicture": ["<img id=\"main\" src=\"", "\""],
    "gallery": [{"entry": "<img class=\"thumb\" src=\"[^\"]*\"", "value": ["src=\"", "\""]}],
    "description": ["<div class=\"desc\">", "</div>"]
  }
})json";

} // namespace CustomFixtures
