#pragma once
// The PaiPai crawls of the marketplace download job: whole shops, category
// addresses, item addresses and search results (with their duplicate check
// and item count), and the item download (page, pictures, save).
#include "ItemPages.h"
#include "app/ItemStore.h"
#include "download/DownItemThr.h"

#include <QSet>
#include <memory>
#include <optional>

namespace PaiPai {

class DownloadThread final : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadThread)

public:
    explicit DownloadThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

protected:
    void crawl() override;
    QList<Download::DownItemKind> jobKinds() const override;
    QString runKind() const override;
    bool fetchesApart() const override { return true; }
    FetchedItem FetchItemPages(FetchSide &side, const QString &url) override;
    bool SaveItemPages(const QString &url, const FetchedItem &item, QString *title, QString *message) override;
    QString itemIdOf(const QString &url) const override;
    int itemAddressKind() const override;
    std::optional<bool> retryPage(const QString &journalLine) override;
    bool countReached() const override { return m_enough; }

private:
    friend class CategoryWalk;
    friend class SearchWalk;

    // A PaiPai page: 3 tries 300 ms apart, no cookie line; GBK unless its
    // bytes declare UTF-8, decided once before decoding.
    Web::FetchResult ReadPage(const QString &url);
    Web::FetchResult ReadPage(FetchSide &side, const QString &url) const;

    // What failed last time, first; false on Stop.
    void WholeShops();
    // One shop line (0: one retried from the failed list); false when its walk did not end.
    bool WholeShop(const QString &line, int n);
    void Categories();
    void Searches();
    // The walk of a category from list page `firstPage` of `address` (a
    // category address or one of its list pages); false when it did not reach its end.
    bool CategoryCrawl(const QString &address, int line, int firstPage = 1, bool journal = true);
    bool SearchCrawl(const QString &first, int line, int firstPage = 1, bool journal = true);
    void ListItem(const ListEntry &entry, int position, int page, int pages, int line);
    // One item: title-only record or the item parser; counted and logged.

    // Search results: an id met this run or stored before is not fetched again.
    bool IsDuplicate(const QString &id, QString *why);
    static QString SearchId(const ListEntry &entry);
    // Whether an item of this id was stored before the run (one index look-up).
    bool storedBefore(const QString &id);
    // The results of a search page the loop will download, read ahead by the workers.
    void PlanSearch(const QList<ListEntry> &entries);
    // The search's item count was reached: no further item, page or line.
    bool enough() const { return m_enough; }
    void CountSaved();

    bool m_savePages = false;               // "saveitem.txt": item pages go to the page log
    QSet<QString> m_thisRun;                // ids of the search results taken this run
    std::unique_ptr<App::ItemIdLookup> m_stored;  // the items stored before the run, by ItemID
    bool m_storedFailed = false;            // the look-up failed once: said, not asked again
    int m_before = 0;                       // items the job shop held when the search began
    bool m_enough = false;
};

} // namespace PaiPai
