#pragma once
// The 1688 crawls of the marketplace download job: whole shops, shop offer
// lists and categories, offer-search results and item addresses, and the
// item download (page, description service, pictures, save).
#include "OfferPages.h"
#include "OfferParser.h"
#include "download/DownItemThr.h"

#include <optional>

namespace Ali1688 {

class DownloadThread final : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadThread)

public:
    explicit DownloadThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

    // Search results are read to this many pages at most.
    static constexpr int kMaxListPages = 1000;

protected:
    void crawl() override;
    QList<Download::DownItemKind> jobKinds() const override;
    QString runKind() const override;
    bool fetchesApart() const override { return true; }
    FetchedItem FetchItemPages(FetchSide &side, const QString &url) override;
    bool SaveItemPages(const QString &url, const FetchedItem &item, QString *title, QString *message) override;
    QString itemIdOf(const QString &url) const override;
    QString titleOnlyId(const QString &url) const override;
    int itemAddressKind() const override;
    std::optional<bool> retryPage(const QString &journalLine) override;

private:
    friend class OfferListWalk;
    friend class SearchWalk;

    // What failed last time, first; false on Stop.
    void WholeShops();
    void Categories();
    // Whether line `n` is one a resumed run has done already.
    // The walk of line `line` from `firstPage`; `journal`: its pages go to the
    // journal (not so for a page retried from the failed list). False when it
    // did not reach its end.
    bool ListCrawl(const QString &firstUrl, int line, int firstPage = 1, bool journal = true);
    bool SearchCrawl(const QString &firstUrl, int line, int firstPage = 1, bool journal = true);
    // The entries of a list page the walk will download, read ahead by the workers.
    void PlanEntries(const QList<ListEntry> &entries);
    void ListItem(const QString &url, const QString &title, int position, int page, int pages, int line);
    // The pages of one offer: its page and the description's answers; none
    // (and `failed`) when the page could not be read. `needsBrowser`: the
    // description wanted the browser, which `side` lacks.
    std::optional<OfferPages> FetchOffer(FetchSide &side, const QString &url, Web::FetchResult *failed,
                                         bool *needsBrowser) const;
};

} // namespace Ali1688
