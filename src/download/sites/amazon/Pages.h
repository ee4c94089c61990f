#pragma once
// Amazon pages (the US site and the Japanese one) as the downloader reads
// them: list pages, the format buttons of a product and the product page.
#include <QList>
#include <QString>
#include <QStringList>

namespace Amazon {

enum class Site { Us, Jp };

inline const QString kUsHost = QStringLiteral("www.amazon.com");
inline const QString kJpHost = QStringLiteral("www.amazon.co.jp");
QString siteRoot(Site site);   // "https://www.amazon.com"
QString siteHome(Site site);   // the root and "/"

// The number read from a price text: its digits and points ($1,234.56 ->
// 1234.56); -1 when it holds none.
double PriceOf(const QString &text);

struct ListEntry {
    QString url;
    QString title;
};
QString CurrentPage(const QString &page);
QList<ListEntry> ListEntries(const QString &page, Site site);
// The next list page's address; empty on the last page.
QString NextPage(const QString &page, Site site);

struct Format {
    QString link;   // absolute; empty when the button has none
    QString name;
    bool selected = false;
};
QList<Format> Formats(const QString &page, Site site);

bool Unavailable(const QString &page);

struct Product {
    QString title;
    double price = 0;
    QString asin;         // empty: the page shows none
    QString mainPicture;
    QStringList gallery;  // every picture, in order
    QString description;
};
Product ParseProduct(const QString &page, Site site, bool withDescription);

} // namespace Amazon
