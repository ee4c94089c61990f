#pragma once
// The download job of a custom-family site: its category addresses (list
// pages by the site's markers, each entry's item page) or item addresses,
// one job shop row, one item row and its pictures per item.
#include "JapaneseTable.h"
#include "Pages.h"
#include "SiteTable.h"
#include "download/DownItemThr.h"

#include <QDateTime>
#include <QSet>
#include <optional>

namespace Custom {

enum Kind : int { KindCategory = 0, KindItems = 1 };

// Keys of the run's fields (DownItemOptions::Fields).
inline const QString kFieldSite = QStringLiteral("Site");
inline const QString kFieldFrom = QStringLiteral("TimeFrom");   // "yyyy-MM-dd hh:mm:ss"
inline const QString kFieldTo = QStringLiteral("TimeTo");
inline const QString kFieldDesc = QStringLiteral("Desc");      // appended to every description

// "请正确输入要下载商品的分类地址。" unless the address text holds a web address.
QString AddressProblem(const QString &text);
// The job kinds of a site's table: the shop name prefix of its rows.
QList<Download::DownItemKind> jobKindsOf(const SiteTable &table);

class SiteThread : public Download::TDownItemThr
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteThread)

public:
    explicit SiteThread(const Download::DownItemOptions &options, QObject *parent = nullptr);

protected:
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
    // The walk of one category address from page `firstPage`; false when it did not reach its end.
    bool ListCrawl(const QString &first, int firstPage, bool journal);
    // A list entry outside the run's time window, logged.
    bool OutsideWindow(const ListEntry &entry);
    // The name an item's pictures take: its code, else one made from its address.
    QString FileId(const QString &code, const QString &url) const;

    SiteTable m_table;
    std::optional<SjisTable> m_sjis;
    QSet<QString> m_storedUrls;   // a continued run: item addresses its shop holds
    QDateTime m_from, m_to;
    int m_entries = 0;            // the running number of list entries
};

} // namespace Custom
