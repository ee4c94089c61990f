#pragma once
// `TReadShop`: the Taobao/Tmall download job. Crawls a shop, a seller's shop,
// a category list, an item address list or the lines of a list-driven job,
// hands every accepted item to the item download and ends with a summary.
// Runs under the download dialog and under `karvelo-cli download` alike.
#include <atomic>
#include "DownloadOptions.h"
#include "ItemDownload.h"
#include "app/Job.h"
#include "download/RunPictures.h"
#include "download/RunRecord.h"
#include "download/RunTally.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace Web {
class HttpClient;
class PageFetch;
class Browser;
}

namespace App {
class RunJournal;
struct RunEntry;
}

namespace Taobao {

class ListItemFilter;
class ItemWorkers;

class TReadShop final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReadShop)

public:
    explicit TReadShop(const DownloadOptions &options, QObject *parent = nullptr);
    ~TReadShop() override;

    // The hand-over browser (not owned); null: restricted pages fail.
    void setBrowser(Web::Browser *browser) { m_browser = browser; }
    // Tests shorten the fetch waits (retry pauses, hand-over waits).
    void setSleep(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }

    const DownloadOptions &options() const { return m_options; }
    // After the end: the counters, the summary text and the page log.
    RunCounters counters() const;
    QString summary() const;
    QStringList pageLog() const;
    QStringList shopIds() const;   // every shop row the run created

    // While the run goes on (any thread): items begun, items known so far
    // (the shop page's count, the lines of an address list; 0 unknown), saved, failed.
    struct LiveCounters {
        int done = 0;
        int total = 0;
        int saved = 0;
        int failed = 0;
    };
    LiveCounters live() const;

    // Continue the journalled run `runId` (its options replace the ones given)
    // instead of starting a new one.
    void setResume(qint64 runId) { m_resumeId = runId; }
    // The journal entry of the run; 0 before it has one.
    qint64 runId() const { return m_record.id(); }

    // Input check of the classic kinds; empty when the run can start.
    static QString validate(const DownloadOptions &options);
    // Whether continuing the journalled run would take it further: its kind
    // goes on where it stopped, its shop is still there and something is left
    // (list pages, failed items that may still come, missing pictures).
    static bool canContinue(const App::RunEntry &run);

protected:
    void run() override;

private:
    friend class ShopWalk;
    friend class ShopPagesWalk;
    friend class CategoryPagesWalk;
    friend class SearchWalk;
    friend class DistributionWalk;

    // Stop, or the total limit reached: no further page or item starts.
    bool ended() const { return isStopped() || m_enough; }
    // Every client of the run aborts its request in flight on Stop.
    void newClient(Web::HttpClient &client) const;
    void runClassic();
    void runListDriven();
    bool FindShopBySeller(const QString &name, QString *address, QString *error);
    bool ReadShopInfo(const QString &lineName, bool createRow, bool fixCharSet);
    void ReadShopCategoryPages();
    std::optional<QString> FetchAsyncList(int p, const QString &page);
    void ReadListPages();
    // Saves the page's entries; returns how many were saved and, in `entries`,
    // how many the page held (filtered and already stored ones included).
    int ParseListPage(int p, const QString &page, int *entries = nullptr);
    void FetchItemList(const QString &items);
    // Search results and the list sites: the walk that fits the address.
    void ReadSearchAddress(const QString &address);
    // The distribution platform's result pages from `firstPage` on.
    void ReadDistributionPages(int firstPage);
    // Failed products of a resumed run ("address\tlist picture\t..." each), read and stored again.
    void RetryDistributionItems(const QStringList &entries);

    void NewListShop(const QString &name, const QString &url, int shopClass, int shopType, bool nameWithId = false);
    void NewItemListShop(const QString &name);
    void NewCombinedShop(const QString &name, const QString &url);
    void useShop(const QString &shopId, const QString &name, const QString &url);
    // Items are saved into `shopId` from now on (no journal entry, no new row).
    void aimAt(const QString &shopId, const QString &name, const QString &url);
    // A line's or the run's list walk reached its end.
    void walkEnded();
    void takeListCookie(const QString &address);

    // `done`: saved, or gone from the site (nothing a later run could still get).
    void journalItem(const QString &url, const QString &picture, bool done);
    void startJournal();
    // Takes up a journalled run; false when it never got to its shop row (it then starts over).
    bool resumeFrom(const App::RunEntry &run);
    // Retries the run's failed items, then ends the walk when its list was read through;
    // true when nothing is left to walk.
    bool retryThenEndIfWalked(const App::RunEntry &run);
    // The list-driven kinds that go line by line: where the run had got to.
    bool resumeLines(const App::RunEntry &run);
    void retryFailedItems();
    void refetchMissingPictures(const QString &shopId);   // throws App::DbError
    void finishJournal();
    void listWalked();   // the list walk reached its end
    // A list entry this run need not fetch: saved before, or tried already in this run.
    bool carriedOver(const QString &url);
    void countItem(const ItemDownloadResult &r, const QString &url);
    // One item through the workers' result when they fetched it, else here.
    ItemDownloadResult downloadItem(const QString &url, const QString &listPicture = {},
                                    std::optional<FetchedItem> held = std::nullopt);
    // Stop came: the next entry's item if the workers read it whole (it is
    // still stored, in list order), else nothing and the loop ends.
    std::optional<FetchedItem> heldBack(const QString &url);
    // Workers: started with the run when it asks for more than one, ended with it.
    void startWorkers();
    void endWorkers();
    void planAhead(const QStringList &urls);
    // An item failed: counted, logged, and its line on the failed list.
    void itemFailed(const QString &message, const QString &line);
    void checkOverseas(const ItemDownloadResult &r);
    void addPageLog(int n, const QString &url);
    void addPageLine(const QString &line);
    QString buildSummary(const QDateTime &end) const;
    // Removes the shop rows of this run that hold no item after a failure or a stop.
    void dropEmptyShops();

    DownloadOptions m_options;
    Web::Browser *m_browser = nullptr;
    std::function<void(int)> m_sleep;

    RunContext m_ctx;
    bool m_enough = false;    // the total limit was reached (job thread only)
    std::shared_ptr<Download::RunPictures> m_pictures;   // shared: a picture may end after its job
    std::unique_ptr<Web::HttpClient> m_http;
    std::unique_ptr<Web::HttpClient> m_itemHttp;
    std::unique_ptr<Web::PageFetch> m_fetch;
    std::unique_ptr<ListItemFilter> m_filter;
    std::unique_ptr<ItemWorkers> m_workers;
    int m_gateRun = 0;   // the run's back-off at the host gate, while it has workers

    QString m_shopUrl;        // `ShopURL` of the line being read
    QString m_shopItemCount;  // `ItemCount` the shop page showed
    bool m_overseasChecked = false;   // the first item page of the run was looked at
    int m_shopClass = 0;
    QDateTime m_start;
    QStringList m_pageLog;    // `FPageURList`; under m_resultLock
    QStringList m_shopIds;    // under m_resultLock

    std::atomic_int m_liveTotal{0};
    qint64 m_resumeId = 0;
    Download::RunTally m_tally;
    // The journal: written as the run goes, so a stopped or killed run can go on.
    Download::RunRecord m_record{[this](const QString &l) { log(l); }};
    bool m_resuming = false;
    bool m_walkingLines = false;    // list-driven: a line's walk ends the line, not the list
    int m_resumeLine = 0;           // list-driven: the line a resumed run starts at
    bool m_takeUpLine = false;      // ... and that line goes on in its shop, from the page reached
    QSet<QString> m_listRead;       // shops whose (first) list page was read in this run
    int m_resumeFromPage = 0;       // shop walks: first page of a resumed walk
    QString m_resumeNextPage;       // category walks: the page a resumed walk starts at
    int m_carried = 0;              // items a resumed run found saved
    int m_skipped = 0;              // list entries skipped as saved before
    QSet<QString> m_savedIds;       // ItemIDs of the shop when the run was resumed
    QSet<QString> m_triedNow;       // failed items retried at the start of a resumed run
    QSet<QString> m_sweptShops;     // shops whose folder this run swept of leftover temporaries
    QSet<QString> m_savedUrls;      // distribution: ItemURLs of the shop when the run was resumed

    mutable QMutex m_resultLock;
    QString m_summary;
};

} // namespace Taobao
