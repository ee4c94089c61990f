#pragma once
// The 1688 crawls of the marketplace download job: whole shops, shop offer
// lists and categories, offer-search results and item addresses, and the
// item download (page, description service, pictures, save).
#include "download/DownItemThr.h"

namespace Ali1688 {

struct Offer;

class DownloadThread final : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadThread)

public:
    explicit DownloadThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

    // A list walk reads at most this many pages of one address.
    static constexpr int kMaxListPages = 1000;
    // ... and ends after this many pages in a row without an entry.
    static constexpr int kEmptyPagesInARow = 3;

protected:
    void crawl() override;
    QList<Download::DownItemKind> jobKinds() const override;

private:
    void WholeShops();
    void Categories();
    void ItemAddresses();
    void ListCrawl(const QString &firstUrl, int line);
    void SearchCrawl(const QString &firstUrl, int line);
    void ListItem(const QString &url, const QString &title, int position, int page, int pages, int line);
    // One item: title-only record or the item parser; counted and logged.
    void DownloadItem(const QString &url, const QString &listTitle);
    // The item parser; false with the message when the item failed.
    bool ParseAndSave(const QString &url, QString *title, QString *message);
    // The description of an offer; false (with the message) when it could not be read.
    bool ReadDescription(const Offer &offer, QString *description, QString *message);
};

} // namespace Ali1688
