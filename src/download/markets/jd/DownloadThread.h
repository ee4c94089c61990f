#pragma once
// The JD crawls of the marketplace download job: category, search and shop
// addresses (a shop's search module through the shop-module service), item
// addresses, and the item download (page, price, description, pictures, save).
#include "ItemParser.h"
#include "download/DownItemThr.h"

#include <optional>

namespace Jd {

class DownloadThread final : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadThread)

public:
    explicit DownloadThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

    // The dialog's own JD fields, by object name.
    static inline const QString kPicDirField = QStringLiteral("edtJDPicDir");
    static inline const QString kCorrectStyleField = QStringLiteral("chkCorrectJDStyle");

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
    friend class CategoryWalk;

    // What failed last time, first; false on Stop.
    void Categories();
    // The walk of line `lineNo` from `first`, page `firstPage` of the line;
    // `journal`: its pages go to the journal. False when it did not reach its end.
    bool CategoryCrawl(const QString &line, const QString &first, int lineNo, int firstPage, bool journal);
    // List pages, the shop-module service, the price service and
    // descriptions: the list headers, UTF-8, 3 tries 300 ms apart.
    Web::FetchResult ListFetch(const QString &url, const QString &referer);
    Web::FetchResult ListFetch(FetchSide &side, const QString &url, const QString &referer) const;
    ItemShape shape() const;
};

} // namespace Jd
