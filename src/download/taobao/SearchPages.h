#pragma once
// Cutting the marketplace's search result pages and its list sites (category
// list data, Tmall list, recommendation site, affiliate data): which walk an
// address takes, page numbers, entries and the next page. Pure functions over
// page text.
#include <QList>
#include <QString>

namespace Taobao::Search {

// The list sites by host. The sites move; keep them current here.
inline const QString kSearchHost = QStringLiteral("s.taobao.com");
inline const QString kCategoryListHost = QStringLiteral("list.taobao.com");
inline const QString kTmallListHost = QStringLiteral("list.tmall.com");
inline const QString kRecommendHost = QStringLiteral("ai.taobao.com");
inline const QString kAffiliateHost = QStringLiteral("pub.alimama.com");
// Entries of the Tmall list on this host are promotions, not items.
inline const QString kPromotionHost = QStringLiteral("pages.tmall.com");
// Links through the click counter carry the item address after this.
inline const QString kClickTracking = QStringLiteral("s.click.taobao.com/");

enum class Walk { CategoryList, TmallList, Recommend, Affiliate, Search };
// The walk that fits an address, tested in this order.
Walk walkFor(const QString &address);

struct Entry {
    QString url;
    QString picture;
    QString title;   // as the page has it (entities and all)
};

// --- search results ---
struct PageLabel {
    int number = 0;   // the page number, 0 unknown
    QString label;    // "2/100"
};
PageLabel searchPageLabel(const QString &page);
// Entries with an address, in page order.
QList<Entry> searchEntries(const QString &page);
// The next page: the pager's link resolved against `current`, else, for a
// page of more than 35 entries below page 100, the offset address; empty ends.
QString searchNextAddress(const QString &current, const QString &page, int pageNumber, int entries);
// `address` with the offset parameter "s" set (before any "#").
QString withOffset(const QString &address, qint64 offset);

// --- category list site ---
// The list data address of the category page at `address`; empty without one.
QString categoryDataAddress(const QString &address, const QString &page);
struct DataPager {
    int current = 0;
    int total = 0;
    int size = 0;
};
DataPager categoryPager(const QString &data);
QList<Entry> categoryEntries(const QString &data);

// --- Tmall list site ---
int tmallTotal(const QString &page);     // 1 when not a number
int tmallCurrent(const QString &page);   // 1 when not a number
QList<Entry> tmallEntries(const QString &page);
QString tmallPageAddress(const QString &first, int n, int total);

// --- recommendation site ---
struct PageTemplate {
    QString address;   // holds "{curpage}" where the page number goes
    int start = 1;
    QString page(int n) const { return QString(address).replace(QLatin1String("{curpage}"), QString::number(n)); }
};
PageTemplate recommendTemplate(const QString &address);
bool recommendNoMore(const QString &page);
QList<Entry> recommendEntries(const QString &page);

// --- affiliate platform ---
QString affiliateDataAddress(const QString &address);
PageTemplate affiliateTemplate(const QString &dataAddress);
QList<Entry> affiliateEntries(const QString &data);
// Fewer entries than this on a data page: it was the last.
inline constexpr int kAffiliatePageSize = 40;

} // namespace Taobao::Search
