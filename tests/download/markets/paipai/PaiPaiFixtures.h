/*
 * Builds the pages and routes of a fake PaiPai market for the download tests. serveShop registers
 * them on a Test::FakeMarket: the shop home links to the category, the category spans two list
 * pages, two search pages follow, and serveItem adds each item page with its two pictures. All of
 * these are built from the one kItems table, so ids and titles agree between lists, searches and
 * item pages. Every HTML body passes through page() for its GBK encoding, and itemHits counts item
 * page requests afterwards.
 */
#pragma once
// A small fake PaiPai: a shop page, a category of two list pages, two search
// result pages and item pages made from one template, with their pictures.
// Pages are written here as text and served as GBK like the marketplace.
#include "support/FakeMarket.h"

#include <QBuffer>
#include <QImage>
#include <QString>

namespace PaiPaiFixtures {

inline const QString kShop = QStringLiteral("http://shop.paipai.com/12345");
inline const QString kCategory = QStringLiteral("http://shop.paipai.com/12345/0-777-0-1-1-40-0-0-0-0/index.shtml");
inline const QString kSearch = QStringLiteral("http://search.paipai.com/search?kw=abc");

// A path on the shop host whose fifth dash-separated field is the page, so listPage(1) is exactly
// the path of kCategory.
inline QString listPage(int page)
{
    return QStringLiteral("/12345/0-777-0-1-%1-40-0-0-0-0/index.shtml").arg(page);
}

// C strings, so that the table below can be a constant array. The UTF-8 titles are converted where
// pages are built.
struct Item {
    const char *id;
    const char *title;
    const char *price;     // the hidden price
    const char *current;   // the current-price field, "" for none
};
// A1 has a price range as its current price, A2 has none and A3 has a single value. The thread
// test expects 69.0 stored for A1, the top of its range, rather than the hidden 59.00.
inline const Item kItems[] = {{"A1", "纯棉T恤 白色", "59.00", "49.00-69.00"},
                              {"A2", "牛仔短裤", "88.00", ""},
                              {"A3", "帆布鞋", "120.00", "99.00"}};

inline QString itemPage(const Item &o)
{
    const QString id = QString::fromLatin1(o.id);
    QString current;
    // The current-price element is written only when the field is non-empty.
    if (*o.current)
        current = QStringLiteral("<em id=\"commodityCurrentPrice\" defaultVal=\"%1\">%1</em>").arg(QString::fromLatin1(o.current));
    // %1 is the id, which also names both pictures in picList, %2 the title, %3 the hidden price,
    // and %4 the optional current-price element. serveItem must therefore serve "<id>_1.jpg" and
    // "<id>_2.jpg".
    return QStringLiteral(
               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>%2</title></head><body>\n"
               "<input type=\"hidden\" id=\"itemid\" name=\"itemid\" value=\"%1\">\n"
               "<input type=\"hidden\" name=\"sTitle\" value=\"%2\">\n"
               "<input type=\"hidden\" name=\"Price\" value=\"%3\">\n%4\n"
               "<input type=\"hidden\" name=\"stockString\" id=\"stockString\" value=\"颜色:白色|10\" />\n"
               "<script>var item = {commodityCount:\"35\", picList:[[\"http://img.paipai.com/%1_1.jpg\",\"http://img.paipai.com/%1_2.jpg\"]]};</script>\n"
               "<div class=\"pp_attributes\" id=\"fosummary\"><ul>\n"
               "<li><span>品牌：</span><span class=\"attrValue\">示例牌</span></li>\n"
               "<li><em>材质：</em><span>棉</span></li></ul></div>\n"
               "<p>本店免运费</p>\n"
               "<!--商品描述--><p>%2 的描述</p><!-- s 尺码表 --><table></table></body></html>")
        .arg(id, QString::fromUtf8(o.title), QString::fromLatin1(o.price), current);
}

inline QString entry(const Item &o)
{
    // The id appears both in commodityid and in the item link, and the title sits in the link's
    // title attribute.
    return QStringLiteral("<li commodityid=\"%1\"><div class=\"pic\"><a href=\"http://auction1.paipai.com/%1\" title=\"%2\">"
                          "<img src=\"x.jpg\"></a></div></li>\n")
        .arg(QString::fromLatin1(o.id), QString::fromUtf8(o.title));
}

// 41 items claimed: two list pages.
inline QString categoryPage(int page)
{
    // Page 1 lists A1 and A2, page 2 lists A3, and both pages claim the same total of 41.
    QString items = page == 1 ? entry(kItems[0]) + entry(kItems[1]) : entry(kItems[2]);
    return QStringLiteral("<html><body><div class=\"sum\">搜到<strong>41</strong>件宝贝</div><ul>%1</ul></body></html>").arg(items);
}

inline QString hit(const QString &id, const QString &title)
{
    // The item address sits in tourl, the id again in the image's commId, and the title in its alt
    // text.
    return QStringLiteral("<div class=\"hproduct\" pos=\"1\"><a tourl=\"http://auction1.paipai.com/%1\">"
                          "<img alt=\"%2\" commId=\"%1\"></a><span class=\"promo\">促销</span></div>\n")
        .arg(id, title);
}

inline QString searchPage(int page)
{
    const Item &a = kItems[0];
    const Item &b = kItems[1];
    const Item &c = kItems[2];
    // Page 1 links to page 2 by a relative href with an escaped ampersand. On page 2 the next link
    // has class "off" and no href, which ends the search.
    if (page == 1)
        return QStringLiteral("<html><body><span class=\"num\">1/2</span>%1%2"
                              "<a href=\"#\"><i>&lt;</i>上一页</a><a href=\"/search?kw=abc&amp;page=2\"><i>&gt;</i>下一页</a>"
                              "</body></html>")
            .arg(hit(a.id, QString::fromUtf8(a.title)), hit(b.id, QString::fromUtf8(b.title)));
    // The first item again, and the last one.
    return QStringLiteral("<html><body><span class=\"num\">2/2</span>%1%2"
                          "<a href=\"/search?kw=abc\"><i>&lt;</i>上一页</a><a class=\"off\"><i>&gt;</i>下一页</a>"
                          "</body></html>")
        .arg(hit(a.id, QString::fromUtf8(a.title)), hit(c.id, QString::fromUtf8(c.title)));
}

inline Test::FakeMarket::Response page(const QString &html)
{
    // Every fixture page is served as GBK bytes.
    return Test::FakeMarket::html(Test::FakeMarket::gbk(html));
}

// A real JPEG, so the tests can load downloaded picture files as images.
inline QByteArray jpeg(int w = 80, int h = 60)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

inline void serveItem(Test::FakeMarket &m, const Item &o, const QByteArray &picture)
{
    const QString id = QString::fromLatin1(o.id);
    // The item page is served at "/<id>" on the auction host. Both picture names are served with
    // the same bytes.
    m.route("auction1.paipai.com", "/" + id, page(itemPage(o)));
    Test::FakeMarket::Response pic;
    pic.body = picture;
    pic.contentType = "image/jpeg";
    for (const QString &name : {id + "_1.jpg", id + "_2.jpg"})
        m.route("img.paipai.com", "/" + name, pic);
}

// The tests call this again after replacing routes with 503 answers, which puts the working pages
// back.
inline void serveShop(Test::FakeMarket &m)
{
    // The home page holds nothing but the "查看全部商品" link to kCategory.
    m.route("shop.paipai.com", "/12345",
            page("<html><body><a title=\"查看全部商品\" href=\"" + kCategory + "\">全部</a></body></html>"));
    for (int k = 1; k <= 2; ++k)
        m.route("shop.paipai.com", listPage(k), page(categoryPage(k)));
    m.route("search.paipai.com", "/search?kw=abc", page(searchPage(1)));
    m.route("search.paipai.com", "/search?kw=abc&page=2", page(searchPage(2)));
    const QByteArray picture = jpeg();
    for (const Item &o : kItems)
        serveItem(m, o, picture);
}

// Counts requests for item pages only: picture and list page requests are left out.
inline int itemHits(const Test::FakeMarket &m)
{
    int n = 0;
    for (const Item &o : kItems)
        n += m.hits("auction1.paipai.com", "/" + QString::fromLatin1(o.id));
    return n;
}

} // namespace PaiPaiFixtures
