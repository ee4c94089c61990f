/*
 * Builds a fake 51mytime category for the tests: UTF-8 list pages, one item page per kItems entry,
 * and a single generated JPEG, all registered on a Test::FakeMarket by serve. listPage and
 * itemPage both render from kItems, so the page content and the tests' expected values come from
 * one table. Page 1 holds the first two items inside the compare form, next to a breadcrumb and an
 * advertisement link outside the form. Each later page p holds kItems[p] alone. Call serve before
 * a download starts; itemHits then counts the item pages that were requested.
 */
#pragma once
// A small fake 51mytime: a category of three list pages (two items, one,
// one) and their item pages and pictures, served as UTF-8.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QImage>
#include <QString>

namespace MyTimeFixtures {

inline const QString kHost = QStringLiteral("www.51mytime.com");
inline const QString kCategory = QStringLiteral("http://www.51mytime.com/category.php?id=7");

// Plain C strings, so the same literals can feed both the HTML and the assertions. An empty number
// or price leaves that element out of the item page.
struct Item {
    const char *id;
    const char *name;
    const char *number;   // "" for none
    const char *stock;
    const char *price;
};
// Entries 0 and 1 sit on list page 1, entries 2 and 3 on pages 2 and 3. Entry 1 has a non-numeric
// stock, and entry 2 has neither a number nor a price, so the parser's fallbacks get exercised.
inline const Item kItems[] = {{"11", "男士手表", "MT011", "35", "268"},
                              {"12", "女士手表", "MT012", "有货", "99.50"},
                              {"13", "情侣对表", "", "5", ""},
                              {"14", "怀表", "MT014", "8", "120"}};

// The goods link and the thumbnail both use the id, and the name goes into alt. Both addresses are
// relative to the site root.
inline QString entry(const Item &o)
{
    return QStringLiteral("<div class=\"item\"><a href=\"goods.php?id=%1\"><img src=\"images/%1.jpg\" alt=\"%2\" /></a></div>\n")
        .arg(QString::fromLatin1(o.id), QString::fromUtf8(o.name));
}

inline QString paging(int pages)
{
    // The record total (4) and the next-page link (page 2) are fixed. Only the page count in "共 %1
    // 页" varies, and that count is what the parser reads.
    return QStringLiteral("<form name=\"selectPageForm\" action=\"/category.php\" method=\"get\"> 总计 4 个记录 共 %1 页。"
                          "<a href=\"category.php?id=7&page=2\">下一页</a></form>")
        .arg(pages);
}

// Page 1 carries the breadcrumb and the compare form; later pages only the list.
inline QString listPage(int page, int pages = 3)
{
    // The advertisement entry (goods.php?id=99) also has class item but lies outside compareForm,
    // and serve gives it no route.
    if (page == 1)
        return QStringLiteral("<html><body><div id=\"urHere\" class=\"globalModule\"><div class=\"inner\">当前位置: "
                              "<a href=\".\">首页</a> <code>&gt;</code> <a href=\"category.php?id=2\">钟表</a> <code>&gt;</code> "
                              "<h3><a href=\"category.php?id=7\">手表</a></h3></div></div>\n<div id=\"globalMiddle\">"
                              "<div class=\"item\"><a href=\"goods.php?id=99\">广告</a></div>\n"
                              "<form name=\"compareForm\" action=\"compare.php\" method=\"post\" onSubmit=\"return compareGoods(this);\">\n"
                              "%1%2</form>%3\n<div id=\"ECS_CARTINFO\" class=\"moduleBg\"></div></body></html>")
            .arg(entry(kItems[0]), entry(kItems[1]), paging(pages));
    // Precondition: page is 2 or 3 here, because the item is kItems[page]. Page 2 gives entry 2
    // and page 3 gives entry 3.
    return QStringLiteral("<html><body>%1%2</body></html>").arg(entry(kItems[page]), paging(pages));
}

inline QString itemPage(const Item &o)
{
    // An empty number leaves out the whole item-number li rather than emitting an empty one; the
    // price below works the same way.
    const QString number = *o.number ? QStringLiteral("<li>商品货号：%1</li>").arg(QString::fromLatin1(o.number)) : QString();
    const QString price = *o.price
                              ? QStringLiteral("<span class=\"goodsPrice\" id=\"ECS_SHOPPRICE\">￥%1元</span>").arg(QString::fromLatin1(o.price))
                              : QString();
    // The description block holds one relative picture and one absolute one. The relative one
    // checks that sources are made absolute; the absolute one must stay unchanged. No route is
    // served for s.jpg or the description pictures.
    return QStringLiteral("<html><body><h2> %1 </h2><ul>%2<li>商品库存：%3 件</li></ul>%4\n"
                          "<div id=\"itemPic\"><a href=\"images/big/%5.jpg\" target=\"_blank\"><img src=\"s.jpg\"></a></div>\n"
                          "<div id=\"globalDesc\" class=\"TabPage\"><p>%1 的描述</p><img alt=\"a\" src=\"/images/desc/%5.jpg\" />"
                          "<img alt=\"b\" src=\"http://img.example.com/x.jpg\" /></div>\n"
                          "<div id=\"globalTags\" class=\"TabPage\"></div></body></html>")
        .arg(QString::fromUtf8(o.name), number, QString::fromUtf8(o.stock), price, QString::fromLatin1(o.id));
}

inline ::Test::FakeMarket::Response utf8(const QString &text)
{
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(text.toUtf8());
    // Declares the charset to match the toUtf8 bytes built above.
    r.contentType = "text/html; charset=utf-8";
    return r;
}

inline QByteArray jpeg()
{
    // The picture content does not matter; the tests only check that the saved file decodes as an
    // image.
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return bytes;
}

inline void serve(::Test::FakeMarket &m, int pages = 3)
{
    // Page 1 uses the bare category address and later pages append &page=p, the same form PageUrl
    // is expected to build.
    for (int p = 1; p <= pages; ++p)
        m.route(kHost, p == 1 ? QStringLiteral("/category.php?id=7") : QStringLiteral("/category.php?id=7&page=%1").arg(p),
                utf8(listPage(p, pages)));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(jpeg());
    pic.contentType = "image/jpeg";
    for (const Item &o : kItems) {
        const QString id = QString::fromLatin1(o.id);
        m.route(kHost, QStringLiteral("/goods.php?id=") + id, utf8(itemPage(o)));
        m.route(kHost, QStringLiteral("/images/big/") + id + QStringLiteral(".jpg"), pic);
    }
}

inline int itemHits(const ::Test::FakeMarket &m)
{
    // The path is matched without its query, so a full run of all four items counts 4.
    return m.hits(kHost, QStringLiteral("/goods.php"));
}

} // namespace MyTimeFixtures
