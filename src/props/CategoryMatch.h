#pragma once
// Category matching: a marketplace category for every item of a shop, asked
// of the marketplace's category suggestion with the item's title (or parts
// of it) as the keyword, written to `category` and `CatPathStr`.
//
//   Props::MatchHooks hooks{log, stopped};
//   Props::matchShopCategories(db, shopId, downAll, [&](const QString &kw) { return ask(kw); }, hooks);
#include <QString>
#include <QStringList>
#include <functional>

namespace App {
class Database;
}

namespace Props {

inline const QString kCategorySuggestion = QStringLiteral(
    "https://upload.taobao.com/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false"
    "&isSynergicSeller=false&isAliMall=false&isFinancingSeller=false&_input_charset=utf-8&keyword=");

// The keyword as the suggestion wants it: UTF-8 percent pairs, then every '%' once more encoded.
QString encodeCategoryKeyword(const QString &keyword);

struct Suggestion {
    qint64 cid = 0;   // 0: no category
    QString path;     // level names joined by ">>"
};
Suggestion parseSuggestion(const QString &reply);

// The keywords tried after the whole title, in order: the title without its
// trailing model number, the title without Latin letters, digits and
// &'()-<>" , then its words (the longest first, the others in title order),
// then the longest word shortened at the front while it is longer than three
// characters. Blank and repeated keywords are left out.
QStringList fallbackKeywords(const QString &title);

struct MatchHooks {
    std::function<void(const QString &)> log;
    std::function<bool()> stopped;
};

struct MatchResult {
    int items = 0;       // rows visited
    int matched = 0;     // rows written
    int unmatched = 0;   // rows that got no category at all
    bool stopped = false;
};

// Every row of the shop in id order; `lookup` asks the suggestion for one keyword.
// Throws App::DbError when rows cannot be read or written.
MatchResult matchShopCategories(App::Database &db, const QString &shopId, bool downAll,
                                const std::function<Suggestion(const QString &keyword)> &lookup,
                                const MatchHooks &hooks);

} // namespace Props
