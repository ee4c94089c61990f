#pragma once
// One site of the custom-site family as data: the markers its pages are read
// by, its charset, addresses and fixed values. Each site is a file
// `sites/NAME.json` in the program folder, so a further site of the same
// shape is a new file, not new code.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QJsonObject;

namespace Custom {

// The text between two markers (letter case ignored); an empty pair reads nothing.
struct Marker {
    QString from;
    QString to;
    bool isSet() const { return !from.isEmpty() || !to.isEmpty(); }
};

// One rule of a gallery: when the page holds `when` (or always, when empty),
// every match of `entry` gives a picture by `value`, cut before `cutAt`.
struct GalleryRule {
    QString when;
    QString entry;      // regular expression, letter case ignored, "." takes line breaks
    Marker value;
    QString cutAt;
};

// A dialog option of a site beyond the address memo and job kind: its
// object name (the key of the run's fields), caption and default.
struct SiteOption {
    QString name;
    QString caption;
    QString value;          // default text, "1"/"0" for a box
    bool isCheckBox = false;
};

// Names on the item page (sizes, colours) turned into marketplace property
// value ids ("pid:vid") by the map `map` of the table's value-id file.
struct PropertyRule {
    QString entry;      // regular expression of one name
    Marker value;
    QString map;
};

struct SiteTable {
    QString site;           // file name and `--site` name: [a-z0-9_-]
    QString caption;        // chooser button
    int row = 0;            // chooser row
    QString shopPrefix;     // ShopName = prefix + start time
    QString home;           // Referer of every page and picture
    QString sample;         // address preset in the dialog
    QString charset;        // "UTF-8", "GBK", "Shift_JIS", "EUC-JP", "bytes" (one character a byte)
    QString eucMarker;      // a page holding it is EUC-JP whatever `charset` says
    bool tableDecoding = false;   // title and description through the sjis.txt table
    int quantity = 500;     // stock when the page shows none
    QList<int> kinds{0, 1}; // job kinds offered: 0 category, 1 item addresses, 2 shop main pages
    bool withThread = true; // false: one category address, run on the dialog's job
    QString presetDescription;    // the description memo's preset (members without a thread)

    // List pages.
    QString listEntry;      // regular expression of one entry
    Marker entryHref;
    Marker entryTitle;
    Marker currentPage;
    Marker nextArea;        // the text the next page's link is taken from
    Marker nextHref;
    QString dateFormat;     // an entry's date marker's format (time-window filter)
    Marker entryDate;

    // Item pages.
    Marker title;
    Marker price;
    bool wholePrice = false;      // the price's fraction dropped
    Marker code;
    QString codeFromAddress;      // regular expression: group 1 of the item address when the page shows none
    Marker stock;
    Marker mainPicture;
    QList<GalleryRule> gallery;
    Marker description;

    // Paging and reading beyond the plain shape.
    int delay = 0;                // default pause before every read, ms ("下载间隔")
    QString pageUrl;              // page n of a category: "{url}" and "{n}" replaced (start page)
    QString postBack;             // list pages turned in the browser: the script, "{n}" the page
    Marker discountPrice;         // the price after discount ("折后价")
    Marker piecePrice;            // the price of one piece of a lot ("计件的商品价格使用单价")
    Marker specs;                 // added to the description unless "只使用Description内容作为描述"
    QList<Marker> priceTiers;     // "第一价格", "第二价格", "第三价格"
    QList<PropertyRule> propertyRules;
    QString valueIds;             // the value-id file beside the table (sites/...)
    Marker soldOut;               // a page holding it is sold out ("不下载订完的")
    Marker offShelf;              // a page holding it is off the shelf ("下载下架宝贝")
    Marker bigPicture;            // picture addresses: `from` replaced by `to` ("使用大图")
    Marker postage;               // the postage the page shows ("下载运费")
    QString categoryLinks;        // regular expression of the site's category links ("获取分类列表")
    Marker categoryTitle;
    Marker categoryLabel;
    Marker categoryHref;

    QString keywordsFile;         // the title keyword memo's file, program folder relative
    bool multiSite = false;       // the multi-site member: export and repeat after a run

    QList<SiteOption> options;
    // An option's default text; empty when the table has no such option.
    QString optionDefault(const QString &name) const;
};

// Reads a table from its JSON text; std::nullopt with the reason in `error`.
std::optional<SiteTable> tableFromJson(const QByteArray &json, QString *error);

// The folder of the site tables: program folder + "sites/".
QString tablesFolder();
// The table `site` from the tables folder.
std::optional<SiteTable> loadTable(const QString &site, QString *error);
// Every table of the folder that reads, sorted by chooser row.
QList<SiteTable> allTables();
// A name a table may have (it names a file).
bool isSiteName(const QString &site);

} // namespace Custom
