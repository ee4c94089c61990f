#pragma once
// The pages of a custom-family site read by its marker table: list entries,
// the current page and the next one, the item page. Pure.
#include "SiteTable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace Custom {

// The text between the markers, letter case ignored, trimmed.
QString Between(const QString &text, const Marker &m);

// A page's bytes as text by the table: its charset, or EUC-JP when the page
// holds the table's EUC marker; "bytes": one character a byte.
QString DecodePage(const QByteArray &bytes, const SiteTable &table);

// An address of the page `base` links to, absolute ("&amp;" undone).
QString Absolute(const QString &href, const QString &base);

struct ListEntry {
    QString url;
    QString title;
    QString date;   // as the page shows it, when the table reads one
};
QList<ListEntry> ListEntries(const QString &page, const SiteTable &table, const QString &pageUrl);
// The page number the current-page marker shows; empty without one.
QString CurrentPage(const QString &page, const SiteTable &table);
// The first link in the next-page area; empty at the last page.
QString NextPage(const QString &page, const SiteTable &table, const QString &pageUrl);

// A price text as a number: "," and everything but digits and "." dropped;
// 0 when nothing is left. `whole`: the fraction dropped too.
double PriceOf(const QString &text, bool whole);

// A postage text as a number: its first number ("," dropped); 0 for a text
// of free shipping without one ("包邮", "免运费", ...); -1 when it says neither.
double PostageOf(const QString &text);

// Page n of a category by the table's page address rule; the address itself without one.
QString PageAddress(const QString &category, int n, const SiteTable &table);
// "获取分类列表": title + " " + label + " = " + address of each category link.
QStringList CategoryLinks(const QString &page, const SiteTable &table, const QString &pageUrl);

struct Item {
    QString title;
    double price = 0;
    QString code;
    int quantity = 0;
    QString mainPicture;
    QStringList gallery;
    QString description;
    double discountPrice = -1;   // -1: the page shows none
    double piecePrice = -1;
    QString specs;
    QList<double> tiers;             // by tier; -1 where the page shows none
    QList<QPair<QString, QString>> propertyNames;   // (map, name) in page order
    bool soldOut = false;
    bool offShelf = false;
    double postage = -1;             // -1: the page shows none
};
// `decode` turns title and description text into characters (the table
// decoding); null: they are taken as they are.
Item ParseItem(const QString &page, const SiteTable &table, const QString &pageUrl,
               const std::function<QString(const QString &)> &decode = {});

// The property value ids of the item's names by the maps (map name -> name -> "pid:vid"),
// each once, "pid:vid;" joined; `missing` gets the names no map knows.
QString PropertyIds(const Item &item, const QHash<QString, QHash<QString, QString>> &maps, QStringList *missing);

// "使用大图": the table's small-picture part of every picture address replaced.
void UseBigPictures(Item &item, const SiteTable &table);

} // namespace Custom
