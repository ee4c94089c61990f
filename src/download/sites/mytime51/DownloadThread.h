#pragma once
// The 51mytime category download: every list page of each category address,
// every item page of them, one row and one picture per item. The first
// category read names the job shop. Item pages may be read ahead by workers.
#include "Pages.h"
#include "download/DownItemThr.h"

#include <QSet>

namespace MyTime {

enum Kind : int { KindCategory = 0 };
// Shop type of the job shop row.
inline constexpr int kShopTypeCode = 5;

const QList<Download::DownItemKind> &jobKinds();

class DownloadThread final : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadThread)

public:
    explicit DownloadThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

    // The journal's kind of every run ("51mytime/category").
    static QString journalKind() { return QStringLiteral("51mytime/category"); }

protected:
    void crawl() override;
    QList<Download::DownItemKind> jobKinds() const override;
    QString runKind() const override;
    QString pictureReferer() const override { return kHome; }
    bool fetchesApart() const override { return true; }
    FetchedItem FetchItemPages(FetchSide &side, const QString &url) override;
    bool SaveItemPages(const QString &url, const FetchedItem &fetched, QString *title, QString *message) override;
    QString itemIdOf(const QString &url) const override;
    int itemAddressKind() const override { return -1; }

private:
    friend class CategoryWalk;

    // A site page as UTF-8 text; 3 tries.
    Web::FetchResult ReadPage(const QString &url);
    Web::FetchResult ReadPage(FetchSide &side, const QString &url) const;
    // The job shop on the first list page read, named after its category.
    bool EnsureShop(const QString &category, const QString &page);
    // The walk of `category` from page `firstPage`; false when it did not reach its end.
    bool CategoryCrawl(const QString &category, int line, int firstPage, bool journal);
    void ListItem(const ListEntry &entry, int position, int page);

    QSet<QString> m_storedUrls;   // a continued run: item addresses its shop holds
};

} // namespace MyTime
