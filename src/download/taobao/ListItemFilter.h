#pragma once
// `AcceptListItem`: the repeat, keyword and "already downloaded" filters that
// decide whether a list entry is downloaded.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace App {
class Database;
class ItemIdLookup;
}

namespace Taobao {

struct DownloadOptions;

// A stored item as the repeat test sees it.
struct StoredItem {
    QString ItemID;
    QString Title;
    double Price = 0;
    QString PictURL;
};

// The stored items of a run, searchable by the start of their ItemID: the
// newest row whose ItemID begins with an id (case-insensitively), in O(log n).
// A shop of a hundred thousand items is looked up once per list entry.
class StoredItemIndex {
public:
    explicit StoredItemIndex(QList<StoredItem> newestFirst);
    const StoredItem *newestStartingWith(const QString &id) const;
    qsizetype size() const { return m_items.size(); }

private:
    struct Key {
        qsizetype offset;   // into m_text
        qsizetype size;
        int rank;
    };
    QStringView key(const Key &k) const { return QStringView(m_text).sliced(k.offset, k.size); }

    QList<StoredItem> m_items;   // newest first: a lower rank is newer
    QString m_text;              // the case-folded ItemIDs end to end, in key order
    std::vector<Key> m_keys;     // sorted by their text
    std::vector<int> m_tree;     // lowest rank per range of m_keys
};

class ListItemFilter {
public:
    using Stored = StoredItem;

    explicit ListItemFilter(const DownloadOptions &options);
    ~ListItemFilter();

    // Where stored items come from, newest first (default: the run's database
    // as it is at the first lookup, looked up through its ItemID index).
    void setStoredItems(QList<Stored> items);

    // True when the entry is to be downloaded; otherwise `message` holds the
    // refusal line. `seenIds` are the item ids of this run. Change notices of
    // the repeat test go to `log`.
    bool accept(const QString &address, const QString &title, double price, const QString &picture,
                const QStringList &seenIds, QString *message, const std::function<void(const QString &)> &log);

private:
    const Stored *findStored(const QString &id);

    const DownloadOptions &m_options;
    QStringList m_keywords;   // lower-cased
    std::optional<StoredItemIndex> m_stored;
    std::unique_ptr<App::ItemIdLookup> m_lookup;
    Stored m_found;   // the last row the lookup found
};

// Every stored item, newest first ("select ItemID,Title,Price,PictURL from ItemInfo order by id desc").
QList<ListItemFilter::Stored> loadStoredItems(App::Database &db);

} // namespace Taobao
