#pragma once
// The Alibaba English site's crawls of the marketplace download job: a
// shop's gallery pages, category addresses and item addresses, and the item
// download (page, pictures, save).
#include "ProductPages.h"
#include "download/DownItemThr.h"

namespace AliEn {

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
    QString pictureReferer() const override;

private:
    friend class ShopWalk;
    friend class CategoryWalk;

    // A list page: the list headers with the home page as Referer, 3 tries;
    // the text is UTF-8.
    Web::FetchResult ReadListPage(const QString &url);
    // A product page: one try; UTF-8 when its bytes declare it, decided once.
    Web::FetchResult ReadProductPage(FetchSide &side, const QString &url) const;

    void WholeShops();
    void Categories();
    // The walks from page `firstPage`; false when they did not reach their end.
    bool ShopCrawl(const QString &shop, int firstPage = 1, bool journal = true);
    bool CategoryCrawl(const QString &first, const QString &line, int firstPage = 1, bool journal = true);
    // The entries of a list page the walk will download, read ahead by the workers.
    void PlanEntries(const QList<ListEntry> &entries);
    void ListItem(const ListEntry &entry);

    bool m_savePages = false;   // "saveitem.txt": item pages go to the page log
};

} // namespace AliEn
