#pragma once
// `TDownItemThr`: the download job of the other marketplaces (1688, PaiPai,
// the Alibaba English site, JD). It owns what every such crawl shares: the
// clients and fetch chain, the job shop row, the counters and failed-address
// list, the saver and its pause, the pictures and the summary. Each
// marketplace derives its crawl (download/markets/NAME) and the registry
// hands it out; runs under the dialog and under `karvelo-cli download` alike.
#include "DownItemOptions.h"
#include "ItemSaver.h"
#include "RunPictures.h"
#include "RunRecord.h"
#include "RunTally.h"
#include "app/ItemRecord.h"
#include "app/Job.h"
#include "web/PageFetch.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Web {
class Browser;
class HttpClient;
class MarketPolicy;
}

namespace Download {

template<typename Result>
class ItemsAhead;

class TDownItemThr : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownItemThr)

public:
    // The marketplace's side of the fetch chain, owned by the job.
    TDownItemThr(const DownItemOptions &options, std::unique_ptr<Web::MarketPolicy> policy, QObject *parent = nullptr);
    ~TDownItemThr() override;

    // The hand-over browser (not owned); null: restricted pages fail.
    void setBrowser(Web::Browser *browser) { m_browser = browser; }
    // Tests shorten the fetch waits (retry pauses, hand-over waits).
    void setSleep(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }

    const DownItemOptions &options() const { return m_options; }

    using Counters = RunTally::Counts;
    // After the end: the counters, the failed addresses, the shop rows made.
    Counters counters() const;
    QStringList failedAddresses() const;
    QStringList shopIds() const;

    // Continue the journalled run `runId` (its options replace the ones given)
    // instead of starting a new one.
    void setResume(qint64 runId) { m_resumeId = runId; }
    // The journal entry of the run; 0 before it has one.
    qint64 runId() const { return m_record.id(); }

    // The journal's form of the options (no cookies, no folders).
    static QString optionsToJson(const DownItemOptions &options);
    static bool optionsFromJson(const QString &json, DownItemOptions *options);

    // The run's picture of one item: its address and the file it goes to.
    struct Picture {
        QString url;
        QString path;
    };

    // The clients one item fetch goes through: the job's own, or a worker's.
    struct FetchSide {
        Web::HttpClient *http = nullptr;
        Web::PageFetch *fetch = nullptr;
        bool job = false;   // the job's own: its browser may take a page over
    };
    // One item's pages as read, before they are parsed: what a marketplace's
    // fetch step hands its save step.
    struct FetchedItem {
        std::any pages;              // the marketplace's own; empty: the page could not be read
        Web::FetchResult failed;     // why it could not
        bool whole = false;          // every part read, before any Stop
        bool needsBrowser = false;   // a part only the job's browser can read
        QStringList notes;           // a worker's fetch lines, logged with the item
        std::exception_ptr error;    // what a worker's fetch threw, thrown again by the job
        bool read() const { return pages.has_value(); }
    };

protected:
    void run() override;
    // The marketplace's walk of the job kind (options().DownType) over lines().
    virtual void crawl() = 0;
    // The marketplace's job kinds: the shop row code and name of a run.
    virtual QList<DownItemKind> jobKinds() const = 0;
    // The journal's kind of the run ("1688/shop").
    virtual QString runKind() const = 0;
    // The Referer every picture of the run is fetched with; none by default.
    virtual QString pictureReferer() const { return {}; }
    // One item page read, parsed and saved; false with the reason in
    // `message` (empty: stopped, nothing to count). By default its pages come
    // from FetchItemPages (a worker's, when the run has them) and go to
    // SaveItemPages.
    virtual bool ParseAndSave(const QString &url, QString *title, QString *message);
    // A marketplace whose item step is the two below gets workers (`Workers`
    // above 1): they read items ahead of the list while the job alone parses,
    // stores, counts and logs them in list order.
    virtual bool fetchesApart() const { return false; }
    // Reads one item's pages through `side`. Runs on a worker thread: it logs
    // nothing and reads nothing of the job but its options (the save step
    // says what went wrong). Sets `whole` when every part came.
    virtual FetchedItem FetchItemPages(FetchSide &, const QString &) { return {}; }
    // Parses and saves what FetchItemPages read, on the job's thread; as
    // ParseAndSave. After Stop an item read whole is still stored.
    virtual bool SaveItemPages(const QString &, const FetchedItem &, QString *, QString *) { return false; }
    // The item id an item address names; empty when it names none.
    virtual QString itemIdOf(const QString &url) const = 0;
    // The id a title-only record takes from its address; empty: a time-stamp id.
    virtual QString titleOnlyId(const QString &url) const { return itemIdOf(url); }
    // The job kind of item addresses: they have no list title, their pages are always read.
    virtual int itemAddressKind() const = 0;

    // Where a resumed run goes on: the list line under way (1-based; 0 from
    // the start), the pages of it read through and the page after them.
    struct ResumePoint {
        bool resuming = false;
        int line = 0;
        int pagesDone = 0;
        QString nextPage;
        bool listDone = false;   // only the items that failed last time are left
    };
    const ResumePoint &resumePoint() const { return m_resumePoint; }
    // The journal: the run goes on to line `line`, a page of it is through,
    // every line is walked.
    void LineStarted(int line);
    void PageDone(int pagesDone, const QString &nextPage = {});
    void ListWalked();
    // A list entry a resumed run need not fetch: saved before, or retried already.
    bool CarriedOver(const QString &itemId, const QString &url) const;
    // The items that failed last time, "address\ttitle" (or a list page,
    // "address\t\tlist"), to try again before the walk goes on.
    QStringList FailedLastTime() const;
    void Retried(const QString &url) { m_triedNow.insert(url); }
    // One column of every row the run's shop holds (a resumed run fetches
    // none of them again); a read failure is logged and gives what was read.
    QSet<QString> StoredInShop(const QString &column);
    // A list page of the failed list was read through this time.
    void Resolved(const QString &url);

    const QStringList &lines() const { return m_lines; }
    Web::PageFetch &fetch() { return *m_fetch; }
    Web::HttpClient &http() { return *m_http; }
    const QString &dataPath() const { return m_dataPath; }
    const QString &logPath() const { return m_logPath; }
    const QString &shopId() const { return m_shopId; }
    bool hasShop() const { return !m_shopId.isEmpty(); }

    // The job shop row of this kind, with `shopUrl`; the folders data\<ShopID>\
    // and Log\<ShopID>\ become the run's. False (logged) when it cannot be made.
    bool NewJobShop(const QString &shopUrl);

    // The guarded fetch (list and item pages): the marketplace's cookie line,
    // 3 tries, the restriction test and browser assistance.
    Web::FetchResult GuardedFetch(const QString &url);
    // The GBK fetch (description services): no cookie line, 3 tries 300 ms
    // apart, no restriction test.
    Web::FetchResult GbkFetch(const QString &url);
    // The plain fetch (shop home pages): the client's defaults, one try.
    Web::FetchResult PlainFetch(const QString &url);
    // The same through a given side (a worker's has no browser).
    Web::FetchResult GuardedFetch(FetchSide &side, const QString &url) const;
    Web::FetchResult GbkFetch(FetchSide &side, const QString &url) const;
    Web::FetchResult PlainFetch(FetchSide &side, const QString &url) const;
    FetchSide jobSide() { return {m_http.get(), m_fetch.get(), true}; }

    // With workers: the items a list page's loop will download, in its order
    // (those it will skip left out). What is left of the previous plan is not
    // fetched. Nothing happens without workers.
    void PlanItems(QStringList urls);
    // Whether the loop goes on to the entry `url`: always before Stop; after
    // it only while the workers had each next item read whole (it is then
    // stored, in list order), never past one that Stop cut short.
    bool TakesNext(const QString &url);
    // The run reads items ahead (it has workers).
    bool readsAhead() const { return m_ahead != nullptr; }
    // The access check on a page read otherwise: the page itself when it is
    // not restricted, else the address through browser assistance.
    Web::FetchResult AccessChecked(const QString &url, const QString &page);

    // Saves one parsed record under the job shop: the row and the pictures it
    // still lacks in one step, then the downloads; the run's pause follows
    // every attempt. Returns the stored title, or the error in `error`.
    bool SaveRecord(const App::ItemRecord &record, const QList<Picture> &pictures, QString *title, QString *error);
    // "....成功!" or "....失败：" + message after an item, counted and journalled
    // (a failed one with its list title, to try again).
    // One list entry or item address: its title-only record, or its page
    // through ParseAndSave; counted and journalled either way.
    void DownloadItem(const QString &url, const QString &listTitle);
    // The item-address kind's walk: every line an item ("准备下载第 n 个" + `noun`),
    // those done or saved before skipped on resume.
    void ItemAddresses(const QString &noun);
    // The walk of the address lines: each logged ("准备下载第 n 个" + `noun`),
    // those a resumed run had done skipped, the one it had reached going on
    // from its next page (`goOn(nextPage, n, pageNo)`), the rest walked whole.
    void EachLine(const QString &noun, const std::function<void(const QString &line, int n)> &walk,
                  const std::function<void(const QString &nextPage, int n, int pageNo)> &goOn);
    // What failed last time, taken up first on resume: items again, list
    // pages through retryPage. False when the run cannot go on.
    bool RetryFailed();
    // A failed list page as the journal keeps it (its tab-separated line),
    // read again: whether it was read through; nothing when the line is an item.
    virtual std::optional<bool> retryPage(const QString &) { return std::nullopt; }
    // A count of its own ended the run (not a Stop).
    virtual bool countReached() const { return false; }
    // A resumed run's lines before the one it had reached.
    bool lineDone(int n) const { return m_resumePoint.resuming && n < m_resumePoint.line; }
    void ItemSaved(const QString &title, const QString &url = {});
    void ItemFailed(const QString &message, const QString &url, const QString &listTitle = {});
    // A list page or address that failed: to the failed list; a list page a
    // continued run can read again goes to the journal with `journalKind`.
    void AddFailed(const QString &url, const QString &journalKind = {});
    // What a failed page answered (status line, headers, body) goes to the
    // page log, not to the seller's log: returns the line that names the file.
    QString FailedPageLog(const QString &url, const QString &answer);
    int attempted() const { return m_tally.counts().attempted; }
    // Pause of the fetch rules and the user's pause; ends early on Stop.
    void sleepMs(int ms);

private:
    struct Worker;
    // Workers and the run's own back-off at the host gate, for `Workers` above 1.
    void startWorkers();
    void endWorkers();
    FetchedItem workerFetch(int worker, const QString &url);
    // FetchItemPages through a side, with `whole` cleared by Stop.
    FetchedItem fetchOn(FetchSide &side, const QString &url);
    // The pages of the item the loop takes now: the workers', else read here.
    FetchedItem PagesOfItem(const QString &url);
    // The workers' answer for a planned item; earlier ones of the plan go.
    std::optional<FetchedItem> takePlanned(const QString &url);
    // The host gate's slow-down lines, told on the workers' threads, logged here.
    void logGateLines();
    // Takes up a journalled run: its options, its shop; false when it cannot go on.
    bool takeUp(const App::RunEntry &run);
    // One picture download of the run, counted until it lands.
    void StartPicture(const QString &url, const QString &path);
    void summarise();
    // After a failed run: the shop rows it made that hold no item go.
    void dropEmptyShops();

    DownItemOptions m_options;
    std::unique_ptr<Web::MarketPolicy> m_policy;
    Web::Browser *m_browser = nullptr;
    std::function<void(int)> m_sleep;

    std::unique_ptr<Web::HttpClient> m_http;
    std::unique_ptr<Web::PageFetch> m_fetch;
    QStringList m_lines;
    bool m_titleAndAddress = false;   // "nodes.txt": descriptions are the title and the address
    QString m_shopId;
    QString m_dataPath;
    QString m_logPath;
    std::shared_ptr<RunPictures> m_pictures;
    ItemSaver m_saver;

    mutable QMutex m_resultLock;
    RunTally m_tally;
    RunRecord m_record{[this](const QString &l) { log(l); }};
    qint64 m_resumeId = 0;
    ResumePoint m_resumePoint;
    QSet<QString> m_savedIds;     // ItemIDs of the shop when the run was resumed
    QSet<QString> m_triedNow;     // failed items retried at the start of a resumed run
    QString m_adoptShop;          // the shop row a resumed run goes on filling
    int m_carried = 0;            // items a resumed run found saved
    QStringList m_shopIds;
    int m_failedPages = 0;

    std::vector<std::unique_ptr<Worker>> m_workers;
    std::unique_ptr<ItemsAhead<FetchedItem>> m_ahead;
    QMutex m_stateLock;
    std::shared_ptr<const Web::FetchState> m_planState;   // the fetch state the plan was made with
    QMutex m_sleepLock;                                    // the test hook is called from one thread at a time
    QStringList m_plan;                                    // planned items not taken yet, in order
    std::optional<std::pair<QString, FetchedItem>> m_heldBack;   // read whole before Stop, stored next
    bool m_stopGap = false;        // after Stop, an item was not stored: none after it is
    int m_gateRun = 0;
    QMutex m_gateLock;
    QStringList m_gateLines;
    QDateTime m_start;
};

} // namespace Download
