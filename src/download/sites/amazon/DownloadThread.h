#pragma once
// The Amazon download (US or Japanese site): search and category list pages
// or product addresses; one row per purchasable format of a product, the
// Kindle filter, and the duplicate filter by ASIN. The US site's products
// may be read ahead by workers; the Japanese site's are read one by one,
// each after its wait.
#include "Pages.h"
#include "app/ItemStore.h"
#include "download/DownItemThr.h"

#include <QSet>
#include <memory>
#include <optional>

namespace Amazon {

enum Kind : int { KindList = 0, KindItems = 1 };

// The run's own settings, kept in DownItemOptions::Fields.
inline const QString kFieldSite = QStringLiteral("DownSite");        // "jp" or "us"
inline const QString kFieldOnlyKindle = QStringLiteral("chkOnlyKindle");
inline const QString kFieldDownDesc = QStringLiteral("chkDownDesc");
inline const QString kFieldNotRepeat = QStringLiteral("chkNotrepeat");
inline const QString kFieldLogin = QStringLiteral("chkLogin");       // US: list pages through the browser
inline const QString kFieldItemWait = QStringLiteral("ItemWaitMs");  // the Japanese site's wait before each product
inline constexpr int kJpItemWaitMs = 5000;

const QList<Download::DownItemKind> &jobKinds();

class DownloadThread final : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadThread)

public:
    explicit DownloadThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

    // The start of the journal's kind of every run of the site ("amazon/us-").
    static QString runKindPrefix(Site site);

protected:
    void crawl() override;
    QList<Download::DownItemKind> jobKinds() const override;
    QString runKind() const override;
    QString pictureReferer() const override { return siteHome(m_site); }
    bool ParseAndSave(const QString &url, QString *title, QString *message) override;
    bool fetchesApart() const override;
    FetchedItem FetchItemPages(FetchSide &side, const QString &url) override;
    bool SaveItemPages(const QString &url, const FetchedItem &item, QString *title, QString *message) override;
    QString itemIdOf(const QString &url) const override;
    int itemAddressKind() const override { return KindItems; }

private:
    friend class ListPagesWalk;

    Web::FetchResult ReadPage(const QString &url);
    Web::FetchResult ReadPage(FetchSide &side, const QString &url) const;
    // A page through the browser, where the seller may be logged in; the
    // failure's text is the reason alone.
    Web::FetchResult ReadInBrowser(const QString &url);
    Web::FetchResult ReadInBrowser(FetchSide &side, const QString &url) const;
    // The Japanese site's products are read in the browser when there is one.
    bool productsInBrowser(const Web::PageFetch &fetch) const;
    // What failed last time: items (read ahead together) and list pages.
    void RetryFailed();
    void ItemLines();
    void ListLines();
    bool ListCrawl(const QString &first, int line, int firstPage, bool journal);
    // One format's page parsed and saved: 1 saved, 0 skipped, -1 failed (`message`).
    int SaveProduct(const QString &url, const QString &page, QString *title, QString *message);

    Site m_site = Site::Us;
    bool m_onlyKindle = false;
    bool m_downDesc = true;
    bool m_notRepeat = false;
    bool m_login = false;
    int m_itemWait = kJpItemWaitMs;
    QSet<QString> m_thisRun;
    // ASINs stored before the run, by the ItemID index (this run's: m_thisRun).
    std::unique_ptr<App::ItemIdLookup> m_stored;
    bool m_storedFailed = false;   // the look-up failed once: said, not asked again
};

} // namespace Amazon
