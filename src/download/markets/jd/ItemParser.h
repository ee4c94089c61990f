#pragma once
// One JD item apart from the network: what its fetch read (the item page, the
// price service's answer, the description's answer) and the pure parse that
// turns that into the record to save, with its pictures, or the reason it is
// not saved.
#include "app/ItemRecord.h"
#include "web/FetchError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Jd {

// One answer beside the item page: its text, or how it failed.
struct ItemAnswer {
    bool asked = false;
    QString text;
    Web::FetchError failed;

    bool ok() const { return asked && !failed.failed(); }
};

struct ItemPages {
    QString url;
    QString page;             // the item page
    QDateTime readAt;         // names an item without an id
    ItemAnswer price;         // the price service
    ItemAnswer description;   // the description address of the page, when it has one
};

// The dialog's JD options.
struct ItemShape {
    QString picDir = QStringLiteral("n12");   // picture size folder
    bool onlyOnePic = false;
    bool correctStyle = true;                 // style sheet into inline styles
};

struct ItemPicture {
    QString url;
    QString name;   // file name in the shop's picture folder
};

struct ParsedItem {
    enum Outcome {
        Record,    // an item to save
        NotItem,   // the page names no item id and no title
    };
    Outcome outcome = NotItem;
    App::ItemRecord record;      // localPic holds the main picture's file name
    QList<ItemPicture> pictures; // main picture first, then the gallery
    QString message;             // why it is not saved
    QStringList notes;           // lines for the log
};

ParsedItem ParseItemPages(const ItemPages &pages, const ItemShape &shape);

// The parts, for their own tests and for the fetch, which needs a few of
// them before the whole parse.
bool LooksLikeItem(const QString &page);
QString ItemTitle(const QString &page);
// The sku id as the page gives it; empty without one.
QString SkuId(const QString &page);
// The price service address of a sku.
QString PriceServiceUrl(const QString &skuId);
// The price of its answer; 0 when it gives none.
double PriceOfAnswer(const QString &answer);
// The description address the page names, completed; empty without one.
QString DescriptionAddress(const QString &page, const QString &pageUrl);
QString PageDescription(const QString &page);
// The description of the description service's answer; empty when it holds none.
QString DescriptionOfAnswer(const QString &answer);
QString MainPicture(const QString &page, const QString &picDir, const QString &pageUrl);
// Gallery addresses in page order, in the `picDir` size.
QStringList Gallery(const QString &page, const QString &picDir, bool onlyOne, const QString &pageUrl);
// A picture size folder as the user typed it; "n12" when blank or unusable.
QString PictureFolder(const QString &typed);

} // namespace Jd
