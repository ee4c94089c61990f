#pragma once
// Shops and items: the in-memory records the window builds from `ShopInfo` and
// `ItemInfo`, the keys and codes of those tables, and the row writes the
// stores share (appending or changing a row from column values). The
// statements of the two tables live in ShopStore and ItemStore.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace App {

class Database;
class Query;

// Table names.
inline constexpr char kShopInfo[] = "ShopInfo";
inline constexpr char kItemInfo[] = "ItemInfo";

// Platform codes derived from `ShopType`.
enum Platform : int {
    PlatformTaobao = 0,
    PlatformAlibaba = 1,
    PlatformPaiPai = 2,
    PlatformJD = 4,
    PlatformCsv = 21,
};

// `ShopType` -> platform code: 200-299 Alibaba, 300-399 PaiPai, 400-499 JD,
// 21 imported CSV, everything else Taobao.
int platformCode(int shopType);

// `ShopClass` label: 0 "普通店铺", 1 "旺铺", 6 "自定义宝贝列表", others "".
QString shopClassName(int shopClass);

// One shop tree node.
struct TShop {
    qint64 id = 0;
    QString ShopID;
    int ShopType2 = 0;      // platform code
    int ShopType = 0;
    QString ShopName;
    QString ShopIM;         // `IMUrl`
    int ItemCount = 0;      // item rows with this ShopID (0 when built for export)
    int ShopClass = 0;
    QDateTime DownloadTime; // `CreateTime`
    QString ShopURL;
    bool ItemPicSep = false; // `ItemPicSep` = 1; NULL counts as false

    // Fills every field but ItemCount from a `ShopInfo` row.
    static TShop fromRow(const Query &row);
};

// One item list entry.
struct TItem {
    qint64 id = 0;
    QString ItemID;
    QString ItemName;   // `title`
    QString ItemURL;    // `ItemURL`, trimmed
    double Price = 0;   // `price`
    int Cid = 0;        // `category`

    static TItem fromRow(const Query &row);
};

// Shop keys: the local time "yyyyMMddhhmmsszzz" (17 digits) for the Taobao and
// marketplace downloaders and the CSV import, "yyyyMMddhhmmss" (14) for the
// custom-site downloaders.
enum class ShopIdForm { WithMilliseconds, Seconds };
QString newShopId(ShopIdForm form = ShopIdForm::WithMilliseconds,
                  const QDateTime &now = QDateTime::currentDateTime());
// "time" of the generated shop names: "yyyyMMddhhmmss".
QString shopNameTime(const QDateTime &now = QDateTime::currentDateTime());

// What a writer knows about a new shop.
struct NewShop {
    ShopIdForm idForm = ShopIdForm::WithMilliseconds;
    QString ServerShopID;
    QString ShopName;
    QString ShopURL;
    int ShopClass = 0;
    int ShopType = 0;
    QString IMUrl;
    std::optional<int> ItemPicSep;   // written only when the writer knows it
    bool createLogFolder = true;     // downloads also get Log\<ShopID>\ ; the CSV import does not
};

// Folder of a shop's downloads (with trailing separator), created when missing.
// ShopStore::create() makes them; a job working on the shop it just created takes the
// paths from shopDataDir()/shopLogDir() and creates nothing again.
QString ensureShopDataDir(const QString &shopId);
QString ensureShopLogDir(const QString &shopId);
QString shopDataDir(const QString &shopId);
QString shopLogDir(const QString &shopId);

// Appends one row to `table` from column -> value (column names matched to the
// table without regard to case; an unknown table or column throws DbError
// before anything is written). Returns the new row's id.
qint64 appendRow(Database &db, const QString &table, const QVariantMap &values);
// Sets columns of the row with that `id`; returns the number of rows changed.
int updateRow(Database &db, const QString &table, qint64 id, const QVariantMap &values);

} // namespace App
