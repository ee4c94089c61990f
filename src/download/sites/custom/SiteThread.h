#pragma once
// The download job of a custom-family site: its category addresses (list
// pages by the site's markers, each entry's item page) or item addresses,
// one job shop row, one item row and its pictures per item.
#include "JapaneseTable.h"
#include "Pages.h"
#include "SiteTable.h"
#include "app/ItemStore.h"
#include "download/DownItemThr.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <memory>
#include <optional>

namespace Custom {

// A shop main page is walked as a category is.
enum Kind : int { KindCategory = 0, KindItems = 1, KindShop = 2 };

// Keys of the run's fields (DownItemOptions::Fields).
inline const QString kFieldSite = QStringLiteral("Site");
inline const QString kFieldFrom = QStringLiteral("TimeFrom");   // "yyyy-MM-dd hh:mm:ss"
inline const QString kFieldTo = QStringLiteral("TimeTo");
inline const QString kFieldDesc = QStringLiteral("Desc");      // appended to every description
inline const QString kFieldDelay = QStringLiteral("Delay");    // ms before every read; unreadable: 200
inline const QString kFieldStartPage = QStringLiteral("StartPage");
inline const QString kFieldPriceType = QStringLiteral("PriceType");   // "1": the price after discount
inline const QString kFieldKeywords = QStringLiteral("Keywords");     // title keywords, one a line
inline const QString kFieldLimit = QStringLiteral("Limit");           // saved items that end the run; 0 none
inline const QString kFieldNoRepeat = QStringLiteral("NoRepeat");     // "1": skip items any shop holds
inline const QString kFieldOffShelf = QStringLiteral("OffShelf");     // "1": take items off the shelf too
inline const QString kFieldNoSoldOut = QStringLiteral("NoSoldOut");   // "1": skip sold-out items
inline const QString kFieldBigPicture = QStringLiteral("BigPicture"); // "1": the large pictures
inline const QString kFieldPostage = QStringLiteral("Postage");       // "1": the postage the item page shows
inline const QString kFieldPriceTier = QStringLiteral("CusIndex");   // 0, 1, 2: the price tier
inline const QString kFieldAutoCsv = QStringLiteral("AutoCSV");      // "1": the run's shop exported after it
inline const QString kFieldCsvFolder = QStringLiteral("CsvFolder");  // empty: program folder + "CSV/"
inline const QString kFieldAutoRepeat = QStringLiteral("AutoRepeat");      // "1": the run is made again, a wait apart
inline const QString kFieldRepeatMinutes = QStringLiteral("RepeatMinutes");
inline const QString kFieldThreads = QStringLiteral("Threads");       // item workers; 0 the job reads items

// "请正确输入要下载商品的分类地址。" unless the address text holds a web address.
QString AddressProblem(const QString &text);
// The job kinds of a site's table: the shop name prefix of its rows.
QList<Download::DownItemKind> jobKindsOf(const SiteTable &table);
// The automatic export's folder: `asked`, else "CSV" in the program folder
// (beside data/, never inside it); ends with "/".
QString CsvFolder(const QString &asked);

class SiteThread : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteThread)

public:
    explicit SiteThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

    // The start of the journal's kind of every run of `site` ("custom/rakuten-").
    static QString runKindPrefix(const QString &site);

protected:
    // The download, then the multi-site member's automatic CSV export.
    void run() override;
    void crawl() override;
    QList<Download::DownItemKind> jobKinds() const override;
    QString runKind() const override;
    QString pictureReferer() const override { return m_table.home; }
    bool ParseAndSave(const QString &url, QString *title, QString *message) override;
    QString itemIdOf(const QString &url) const override;
    int itemAddressKind() const override { return KindItems; }

private:
    friend class SiteListWalk;

    Web::FetchResult ReadPage(const QString &url);
    Web::FetchResult ReadPageOn(Web::HttpClient &client, const QString &url);
    // The walk of one category address from page `firstPage`; false when it did not reach its end.
    bool ListCrawl(const QString &first, int firstPage, bool journal);
    // A list entry outside the run's time window, logged.
    bool OutsideWindow(const ListEntry &entry);
    // The name an item's pictures take: its code, else one made from its address.
    QString FileId(const QString &code, const QString &url) const;
    // A title holding one of the run's keywords, logged; empty when none.
    bool Forbidden(const QString &title);
    // The run's download count reached: logged once, the walk ends.
    bool LimitReached();
    // Stored in any shop before ("过滤已经下载过的").
    bool StoredBefore(const QString &url, const QString &code);
    // A list page turned by the site's post-back in the browser.
    std::optional<QString> PostBackPage(int k, const QString &address);
    void sleepDelay();
    // The export of the run's shop as an upload package into the CSV folder.
    void ExportRun();
    bool countReached() const override { return m_limitHit; }

    SiteTable m_table;
    QVariantMap m_fields;         // the run's fields with the table's defaults
    std::optional<SjisTable> m_sjis;
    QSet<QString> m_storedUrls;   // a continued run: item addresses its shop holds
    QDateTime m_from, m_to;
    int m_entries = 0;            // the running number of list entries
    int m_delay = 0;
    int m_startPage = 1;
    QStringList m_keywords;
    int m_limit = 0;
    bool m_limitHit = false;
    bool m_noRepeat = false;
    std::unique_ptr<App::ItemIdLookup> m_storedBefore;   // made at the filter's first question
    bool m_lookupFailed = false;
    QSet<QString> m_savedNow;     // addresses and ItemIDs this run stored
    int m_threads = 0;
    QString m_postBackBase;       // the list address the browser shows
    QHash<QString, Web::FetchResult> m_ahead;
    QHash<QString, QHash<QString, QString>> m_valueIds;   // the table's value-id maps   // item pages the workers read
};

} // namespace Custom
