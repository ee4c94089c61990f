#pragma once
// Item fission: for each checked item the marketplace is searched with its
// title; the titles of the results that pass the white list, the black list
// and the brand rule become copies of the item (the same row under a new
// title), and the search goes on with the titles found, breadth first, until
// the item has its limit of copies.
#include "app/Job.h"

#include <QDate>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Edit {

// One result of a search page: its title without the page's highlight tags,
// and its raw title (empty when the result has none).
struct SearchHit {
    QString title;
    QString rawTitle;
};
QList<SearchHit> parseSearchHits(const QString &page);
// Deletes every escaped tag ("\u003c" … "\u003e", markers included).
QString removeEscapedTags(const QString &text);

// What to do with a new title that holds a brand name of the item's category.
enum class BrandRule { Keep = 0, Remove = 1, Reject = 2, Replace = 3 };

struct FissionOptions {
    int maxCount = 100;            // copies per item
    BrandRule brand = BrandRule::Keep;
    QString newBrandName;          // for BrandRule::Replace
    QStringList blackList;         // empty: no black-list check
    QStringList whiteList;         // empty: no white-list check
};

// Keywords from a memo's text: one a line, trimmed, blank lines dropped.
QStringList fissionKeywords(const QString &text);

// The white list, the black list and the brand rule on a candidate title;
// the title as it is used further, or nothing when it is rejected. Lines for
// the log go to `log`.
std::optional<QString> filterFissionTitle(const QString &candidate, const FissionOptions &o, const QStringList &brands,
                                          QStringList *log);

// The walk of one item, breadth first over the titles found. `search` gives
// the hits for a term (none when the page could not be read), `filter` the
// title to use or nothing, `save` stores a copy under the title and says
// whether it was stored; `stopped` is asked before each result. Returns the
// copies made.
struct FissionWalk {
    std::function<QList<SearchHit>(const QString &term)> search;
    std::function<std::optional<QString>(const QString &candidate)> filter;
    std::function<bool(const QString &title, int count)> save;
    std::function<bool()> stopped;
};
int fissionItem(const QString &title, int maxCount, const FissionWalk &walk);

// The search page's address for a term: the base address, then
// "initiative_id=staobaoz_" + today + "&q=" + the term as UTF-8.
QString fissionSearchUrl(const QString &base, const QString &term, const QDate &today);
// Where the search goes unless [Fission] SearchUrl names another address.
QString defaultFissionSearchUrl();

// One entry of the item list as the job starts: the row and its check mark.
struct ListEntry {
    qint64 id = 0;
    bool checked = true;
};

class FissionJob final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FissionJob)

public:
    explicit FissionJob(QObject *parent = nullptr);

    // The list as it was when the run was asked for; rows are numbered by
    // their position in it.
    void setEntries(const QList<ListEntry> &entries) { m_entries = entries; }
    void setOptions(const FissionOptions &o) { m_options = o; }
    void setSearchUrl(const QString &url) { m_searchUrl = url; }
    // The pause after the hint about a category without properties (ms).
    void setHintPause(int ms) { m_hintPauseMs = ms; }

    int added() const { return m_added; }
    int failed() const { return m_failed; }
    bool wasStopped() const { return m_stopped; }

protected:
    void run() override;

private:
    QStringList brandsOf(const QString &category);
    QStringList loadBrands(qint64 cid, QStringList &brands);

    QList<ListEntry> m_entries;
    FissionOptions m_options;
    QString m_searchUrl;
    int m_hintPauseMs = 3000;
    int m_added = 0;
    int m_failed = 0;
    bool m_stopped = false;
    QHash<qint64, QStringList> m_brands;   // category -> its brand names
};

} // namespace Edit
