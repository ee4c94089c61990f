#pragma once
// The Taobao/Tmall item page parser: pure functions from page text (and the
// SKU data answer) to field values and the item record. No network, no files;
// the item download fetches what they ask for and feeds the answers back.
// None of them throws for missing markers: a missing marker gives an empty value.
#include "SkuParser.h"
#include "app/ItemRecord.h"

#include <QString>
#include <QStringList>

namespace Taobao {

struct ItemParseOptions {
    bool NoSKUItem = false;
    bool OnlyFreeShipping = false;
    SkuOptions sku;
};

struct Location {
    QString prov;
    QString city;
};

struct MainPictures {
    QString first;          // the item's pictURL
    QStringList gallery;    // gallery pictures in page order
};

// Field readers (the item page, and the SKU data answer where named).
QString ReadItemId(const QString &page);
QString ReadTitle(const QString &page);
QString ReadSellingPoints(const QString &page);
qint64 ReadCategoryId(const QString &page);
int ReadQuantity(const QString &page);
double ReadPrice(const QString &page);
Location ReadLocation(const QString &page, const QString &skuData);
int ReadShippingOption(const QString &page, const QString &skuData);
QString ReadProperties(const QString &page);
QString ReadDescUrl(const QString &page);
QString SkuDataUrl(const QString &page);
QString ReadStory(const QString &page);
QString ReadSellerNick(const QString &page);
MainPictures ReadMainPictures(const QString &page, const QString &listPicture, bool onlyOnePic,
                              bool autoResizeMainPic);

// The description address is a separate description script (not inline HTML).
bool IsDescriptionAddress(const QString &descUrl);
// A description script answer ("var desc='...';") to its HTML.
QString DescriptionFromScript(const QString &answer);
// The final clean-up of a description: protocol-relative links made absolute,
// "https://" made "http://", recommendation blocks removed when asked, a final
// "'" removed, and the title appended to a description without text when asked.
QString FinishDescription(QString description, bool autoDelRecommend, bool descAddTitle, const QString &title);

// True when the HTML certainly renders at least `atLeast` letters or digits
// (text outside tags, comments, scripts, styles and the head). A false answer
// only means "not certain": the caller renders the HTML to know.
bool HasVisibleText(const QString &html, int atLeast);

// Mobile description: whether the item page answer already holds it, and the
// stored form of an answer.
bool HasWirelessDesc(const QString &answer);
QString WirelessDescFromAnswer(const QString &answer);

// Custom description areas (DownCustomArea): the addresses the page names and
// the cleaned parts of their answers.
QString CustomAreaUrl(const QString &page);
QString CustomAreaFromAnswer(const QString &unzipped);
QString AsyncAreaParam(const QString &page);
QString AsyncAreaFromAnswer(const QString &answer);
QString BottomRightUrl(const QString &page);
QString BottomRightFromAnswer(const QString &answer);

// The page is worth parsing: it names an item id, a title or a price. A page
// without any of them (an error or login page) fails its item instead of
// storing an empty row.
bool LooksLikeItemPage(const QString &page);

// NoSKUItem: the page carries SKUs and the item is to be skipped.
bool SkipForSku(const QString &page, const ItemParseOptions &options);

// The whole record. `skuData` is the SKU data answer (empty when none was
// fetched); `skuOut` receives the SKU pictures to fetch. The mobile
// description is filled in by the caller.
App::ItemRecord ParseItemPage(const QString &id, const QString &page, const QString &skuData,
                         const ItemParseOptions &options, SkuParseResult *skuOut = nullptr);

} // namespace Taobao
