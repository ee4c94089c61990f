#pragma once
// `AcceptListItem`: the repeat, keyword and "already downloaded" filters that
// decide whether a list entry is downloaded.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace App {
class Database;
}

namespace Taobao {

struct DownloadOptions;

class ListItemFilter {
public:
    // A stored item as the repeat test sees it.
    struct Stored {
        QString ItemID;
        QString Title;
        double Price = 0;
        QString PictURL;
    };

    explicit ListItemFilter(const DownloadOptions &options);

    // Where stored items come from (default: the run's database, read once).
    void setStoredItems(QList<Stored> items) { m_stored = std::move(items); }

    // True when the entry is to be downloaded; otherwise `message` holds the
    // refusal line. `seenIds` are the item ids of this run. Change notices of
    // the repeat test go to `log`.
    bool accept(const QString &address, const QString &title, double price, const QString &picture,
                const QStringList &seenIds, QString *message, const std::function<void(const QString &)> &log);

private:
    const Stored *findStored(const QString &id);

    const DownloadOptions &m_options;
    QStringList m_keywords;   // lower-cased
    std::optional<QList<Stored>> m_stored;
};

// Every stored item, newest first ("select ItemID,Title,Price,PictURL from ItemInfo order by id desc").
QList<ListItemFilter::Stored> loadStoredItems(App::Database &db);

} // namespace Taobao
