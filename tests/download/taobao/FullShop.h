#pragma once
// The fake shop with realistic items: its one list page leads to the saved
// item pages of tests/data/taobao/items (a Taobao item with colour and size
// SKUs, a Tmall item, an item without SKUs, one with an inline description),
// each with its SKU data, description and pictures. `expectListedInMainWindow`
// checks what the main window's item list shows for the copied shop: a fresh
// download has readable properties only, so every row shows "无" until the
// property download turns them into ids.
#include "ItemFixtures.h"
#include "ShopFixtures.h"
#include "app/Database.h"
#include "app/ItemListModel.h"

#include <QDirIterator>
#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

namespace FullShop {

struct Item {
    const char *url;
    const char *page;      // file under tests/data/taobao/items
    const char *title;     // shown in the list
    const char *price;
    const char *quantity;
};
inline const Item kItems[] = {
    {"https://item.taobao.com/item.htm?id=520000000001", "taobao_sku.htm", "夏季纯棉短袖T恤 男款", "79.00", "13"},
    {"https://detail.tmall.com/item.htm?id=610000000002", "tmall.htm", "北极熊 冬季加厚羽绒服", "499.00", "27"},
    {"https://item.taobao.com/item.htm?id=540000000004", "no_sku.htm", "不锈钢保温杯 500ml", "45.00", "80"},
    {"https://item.taobao.com/item.htm?id=530000000003", "inline_desc.htm", "手工陶瓷茶杯", "35.50", "12"},
};

inline QString itemId(const Item &it) { return QString::fromLatin1(it.url).section(u'=', -1); }
inline QString listPicture(const Item &it)
{
    return QStringLiteral("//img.alicdn.com/bao/uploaded/i1/L%1.jpg").arg(itemId(it));
}

inline QByteArray listPage()
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>示例数码专营店--淘宝网</title></head>\n"
                                  "<body>\n<div class=\"page-top page-mini\"><span class=\"page-info\">1/1</span></div>\n"
                                  "<div class=\"shop-filter\"><div class=\"J_TItems\">\n");
    for (const Item &it : kItems) {
        const QString url = QString::fromLatin1(it.url).mid(6);   // protocol-relative, as the shop shows them
        const QString title = QString::fromUtf8(it.title);
        html += QStringLiteral("<dl class=\"item \" data-id=\"%1\">\n"
                               "  <dt class=\"photo\"><a href=\"%2\" target=\"_blank\"><img alt=\"%3\" data-ks-lazyload=\"%4_240x240.jpg\" /></a></dt>\n"
                               "  <dd class=\"detail\"><a class=\"item-name\" href=\"%2\" target=\"_blank\">%3</a>\n"
                               "  <div class=\"attribute\"><div class=\"cprice-area\"><span class=\"c-price\">%5 </span></div></div></dd>\n"
                               "</dl>\n")
                    .arg(itemId(it), url, title, listPicture(it), QString::fromLatin1(it.price));
    }
    html += QStringLiteral("</div>\n<div class=\"pagination\"><a class=\"page-cur\">1</a></div></div>\n</body></html>\n");
    return Test::FakeMarket::padded(Test::FakeMarket::gbk(html));
}

// Replaces the small shop's list with the realistic one (serveShop first).
inline void serve(Test::FakeMarket &m)
{
    using Test::FakeMarket;
    const auto gbkPage = [](const QString &text) { return FakeMarket::html(FakeMarket::gbk(text)); };
    m.route(ShopFixtures::kShopHost, ShopFixtures::categoryTarget(1), FakeMarket::html(listPage()));
    for (const Item &it : kItems) {
        const QUrl url(QString::fromLatin1(it.url));
        m.route(url.host(), url.path() + u'?' + url.query(), gbkPage(itemFixture(QString::fromLatin1(it.page))));
    }
    // The Taobao item address of a Tmall item leads to the Tmall page (the phone-profile fetch takes it).
    FakeMarket::Response toTmall;
    toTmall.status = 302;
    toTmall.headers = {{"Location", "https://detail.tmall.com/item.htm?id=610000000002"}};
    m.route("item.taobao.com", "/item.htm?id=610000000002", toTmall);
    m.route("detailskip.taobao.com", "/json/sib.htm", gbkPage(itemFixture("taobao_sku_data.json")));
    m.route("mdskip.taobao.com", "/core/initItemDetail.htm", gbkPage(itemFixture("tmall_sku_data.json")));
    m.route("desc.alicdn.com", "/i6/520000000001/desc.htm", gbkPage(itemFixture("taobao_desc.js").trimmed()));
    m.route("desc.alicdn.com", "/i7/610000000002/desc.htm", gbkPage(QStringLiteral("var desc='<p>羽绒服详情</p>';")));
    m.route("desc.alicdn.com", "/i6/540000000004/desc.htm", gbkPage(QStringLiteral("var desc='<p>保温杯详情</p>';")));
    FakeMarket::Response mobile = FakeMarket::html(itemFixture("wireless.json").toUtf8());
    mobile.contentType = "application/json; charset=utf-8";
    m.route("hws.m.taobao.com", "/cache/mtop.wdetail.getItemDescx/4.9/", mobile);

    const auto jpeg = ShopFixtures::image(ShopFixtures::picture(60, 40, "JPG"));
    for (const Item &it : kItems)
        m.route("img.alicdn.com", QUrl(QStringLiteral("https:") + listPicture(it)).path(), jpeg);
    for (const char *path : {"/imgextra/i1/1/TB1main.jpg", "/imgextra/i2/1/TB1back.jpg", "/imgextra/i3/1/TB1side.jpg",
                             "/imgextra/i1/1/TB1black.jpg", "/imgextra/i2/1/TB1white.jpg", "/bao/uploaded/i3/TB1black.jpg",
                             "/imgextra/i1/4/TB1cup.jpg", "/imgextra/i1/4/TB1lid.jpg"})
        m.route("img.alicdn.com", QString::fromLatin1(path), jpeg);
}

// Every item of the list, in list order, as the main window lists the shop.
inline void expectListedInMainWindow(const QString &shopId)
{
    App::ItemListModel model;
    const App::ItemListModel::LoadResult loaded = model.loadShop(App::db(), shopId);
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.propertiesMissing());
    ASSERT_EQ(model.rowCount(), int(std::size(kItems)));
    for (int row = 0; row < model.rowCount(); ++row) {
        const Item &it = kItems[row];
        SCOPED_TRACE(it.page);
        const auto shown = [&](int column) { return model.data(model.index(row, column)).toString(); };
        EXPECT_EQ(shown(App::ItemListModel::ColTitle), QString::number(row + 1) + QStringLiteral("、 ") + QString::fromUtf8(it.title));
        EXPECT_EQ(model.checkedItems(App::db()).at(row).ItemID, itemId(it));
        EXPECT_EQ(shown(App::ItemListModel::ColPrice), QString::fromLatin1(it.price));
        EXPECT_EQ(shown(App::ItemListModel::ColQuantity), QString::fromLatin1(it.quantity));
        EXPECT_EQ(shown(App::ItemListModel::ColProperties), QStringLiteral("无"));
    }
}

// The pictures written to the shop's folder: the main picture of every item,
// the gallery pictures and one file per SKU picture (named by its address).
inline void expectPicturesOnDisk(const QString &shopDir)
{
    QStringList names;
    QDirIterator it(shopDir, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QDir(shopDir).relativeFilePath(it.next());
        EXPECT_FALSE(QImage(it.filePath()).isNull()) << it.filePath().toStdString();
    }
    EXPECT_EQ(names.size(), 12) << names.join(u' ').toStdString();
    for (const char *name : {"520000000001.jpg", "520000000001_1.jpg", "520000000001_2.jpg", "520000000001_3.jpg",
                             "610000000002.jpg", "540000000004.jpg", "540000000004_1.jpg", "540000000004_2.jpg",
                             "530000000003.jpg"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
}

} // namespace FullShop
