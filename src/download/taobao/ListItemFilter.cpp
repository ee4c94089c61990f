/*
 * Decides whether a list entry is downloaded. It first checks the ids already taken this run, then
 * the keyword white or black list on the title. With NoRepeat on, it then looks up the newest
 * stored item whose ItemID starts with the entry's id. A stored match is still taken again when
 * the enabled title, first-picture or price test finds a change. Stored items come from a
 * StoredItemIndex given to setStoredItems or, without one, from an App::ItemIdLookup opened on the
 * database at the first lookup.
 */
#include "ListItemFilter.h"

#include "DownloadOptions.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "web/UrlUtils.h"

#include <algorithm>
#include <limits>

namespace Taobao {

ListItemFilter::ListItemFilter(const DownloadOptions &options)
    : m_options(options)
{
    // Empty keywords are dropped, because every title contains the empty string and would match
    // it.
    for (const QString &k : options.KeywordsList)
        if (!k.isEmpty())
            m_keywords << k.toLower();
}

ListItemFilter::~ListItemFilter() = default;

QList<ListItemFilter::Stored> loadStoredItems(App::Database &db)
{
    QList<ListItemFilter::Stored> out;
    App::ItemStore(db).forEachNewestFirst(
        {QStringLiteral("ItemID"), QStringLiteral("Title"), QStringLiteral("Price"), QStringLiteral("PictURL")},
        [&out](const App::Query &q) {
            // Indices 0 to 3 follow the column list above: ItemID, Title, Price, PictURL.
            out.append({q.text(0), q.text(1), q.toDouble(2), q.text(3)});
            return true;
        });
    return out;
}

StoredItemIndex::StoredItemIndex(QList<StoredItem> newestFirst)
    : m_items(std::move(newestFirst))
{
    const int n = int(m_items.size());
    // Each folded ItemID is paired with its rank, its position in newestFirst with 0 the newest.
    // Sorting the pairs also orders equal texts by rank.
    std::vector<std::pair<QString, int>> folded;
    folded.reserve(n);
    for (int rank = 0; rank < n; ++rank)
        folded.emplace_back(m_items[rank].ItemID.toCaseFolded(), rank);
    std::sort(folded.begin(), folded.end());
    // One block of text in key order: a lookup touches few cache lines.
    m_keys.reserve(n);
    for (const auto &[text, rank] : folded) {
        m_keys.push_back({m_text.size(), text.size(), rank});
        m_text += text;
    }
    // Keys sharing a start are one run of the sorted list; a segment tree over
    // the ranks answers "newest in that run" without walking it.
    m_tree.assign(2 * size_t(n), 0);
    // Leaves sit at n..2n-1 in key order, and each inner node i holds the minimum of nodes 2i and
    // 2i+1. Example n=3: the leaves are 3, 4 and 5; node 2 = min(m_tree[4], m_tree[5]) and node 1
    // = min(m_tree[2], m_tree[3]).
    for (int i = 0; i < n; ++i)
        m_tree[n + i] = m_keys[i].rank;
    for (int i = n - 1; i > 0; --i)
        m_tree[i] = std::min(m_tree[2 * i], m_tree[2 * i + 1]);
}

// True only for ASCII text without capitals, whose case fold is the text itself; any character at
// 0x80 or above goes through toCaseFolded.
static bool foldsToItself(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

// Every key starting with the id lies in one contiguous run of the sorted keys, beginning at the
// lower bound. The run's end is found by doubling steps and then partition_point, and the segment
// tree gives the lowest rank inside the run.
const StoredItem *StoredItemIndex::newestStartingWith(const QString &id) const
{
    // Ids from addresses are digits: no folded copy needed.
    const QString folded = foldsToItself(id) ? QString() : id.toCaseFolded();
    const QStringView wanted = folded.isNull() ? QStringView(id) : QStringView(folded);
    const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), wanted,
                                        [this](const Key &e, QStringView k) { return key(e) < k; });
    // The run of keys starting with the id is short: gallop to its end.
    auto starts = [&wanted, this](const Key &e) { return key(e).startsWith(wanted); };
    auto lo = first;   // every key in [first, lo) starts with the id
    auto hi = first;
    // Example: with a run of 5 matching keys, hi visits first, first+1, first+3 and first+7,
    // clamped to the end. lo ends at first+4, and partition_point over [first+4, first+7) returns
    // first+5.
    for (qsizetype step = 1; hi != m_keys.end() && starts(*hi); step *= 2) {
        lo = hi + 1;
        hi = step < m_keys.end() - hi ? hi + step : m_keys.end();
    }
    const auto last = std::partition_point(lo, hi, starts);
    // Nothing starts with the id, or the index is empty.
    if (first == last)
        return nullptr;
    const size_t n = m_keys.size();
    int best = std::numeric_limits<int>::max();
    // Bottom-up range minimum over leaves [first+n, last+n). An odd bound is a node whose sibling
    // lies outside the range, so it is folded into best before both bounds climb to their parents.
    for (size_t l = size_t(first - m_keys.begin()) + n, r = size_t(last - m_keys.begin()) + n; l < r; l /= 2, r /= 2) {
        if (l & 1)
            best = std::min(best, m_tree[l++]);
        if (r & 1)
            best = std::min(best, m_tree[--r]);
    }
    // The lowest rank is the newest match and also its index in m_items.
    return &m_items[best];
}

void ListItemFilter::setStoredItems(QList<Stored> items)
{
    m_stored.emplace(std::move(items));
}

const ListItemFilter::Stored *ListItemFilter::findStored(const QString &id)
{
    // An index given to setStoredItems takes the place of the database.
    if (m_stored)
        return m_stored->newestStartingWith(id);
    // A million stored rows are not copied: each entry is one index look-up.
    if (!m_lookup)
        m_lookup = std::make_unique<App::ItemIdLookup>(App::db());
    const std::optional<App::ItemIdLookup::Found> found = m_lookup->newestStartingWith(id);
    if (!found)
        return nullptr;
    // Copied into m_found so the returned pointer stays valid until the next database lookup.
    m_found = {found->ItemID, found->title, found->price, found->pictURL};
    return &m_found;
}

static QString singleSpaced(QString s)
{
    // This loops until no double space is left, because one replace pass turns three spaces into
    // two.
    while (s.contains(QLatin1String("  ")))
        s.replace(QLatin1String("  "), QLatin1String(" "));
    return s;
}

static QString normalisedPicture(const QString &address)
{
    return Web::PlainImageUrl(Web::AbsoluteUrl(address));
}

bool ListItemFilter::accept(const QString &address, const QString &title, double price, const QString &picture,
                            const QStringList &seenIds, QString *message,
                            const std::function<void(const QString &)> &log)
{
    auto say = [&](const QString &line) { if (log) log(line); };
    const QString id = Web::UrlParam(address, u"id");
    // The comparison ignores case, so the same id in another case counts as seen.
    // DownloadRepeatItem lets repeats through.
    if (!id.isEmpty() && seenIds.contains(id, Qt::CaseInsensitive) && !m_options.DownloadRepeatItem) {
        *message = QStringLiteral("...该宝贝本次已经下载过,自动忽略重复显示的宝贝.");
        return false;
    }

    // Keyword tests need both a title and keywords. Both sides are lower-cased, so case never
    // matters.
    if (!title.isEmpty() && !m_keywords.isEmpty()) {
        const QString lower = title.toLower();
        if (m_options.KeywordType == KeywordWhiteList) {
            bool found = false;
            for (const QString &k : m_keywords)
                if (lower.contains(k)) {
                    found = true;
                    break;
                }
            if (!found) {
                *message = QStringLiteral("...该宝贝没有包含白名单关键字,自动跳过.");
                return false;
            }
        } else {
            for (const QString &k : m_keywords)
                if (lower.contains(k)) {
                    *message = QStringLiteral("...该宝贝包含黑名单关键字\"") + k + QStringLiteral("\",拒绝下载!");
                    return false;
                }
        }
    }

    // An entry without an id cannot be matched to a stored item.
    if (!m_options.NoRepeat || id.isEmpty())
        return true;
    const Stored *old = findStored(id);
    if (!old)
        return true;

    if (m_options.RepeatFilterTitle && old->Title != title) {
        // Only a title holding a double space can count as unchanged, and then only when it equals
        // the stored title after double spaces are collapsed on both. Example: stored "a b" and
        // new "a  b" count as the same.
        const bool differs = !title.contains(QLatin1String("  ")) || singleSpaced(old->Title) != singleSpaced(title);
        if (differs) {
            say(QStringLiteral("该宝贝已经下载过，但标题发生变化，现在重新下载..."));
            say(QStringLiteral("原标题：") + old->Title);
            say(QStringLiteral("新标题：") + title);
            return true;
        }
    }
    if (m_options.RepeatFilterFirstImg && old->PictURL != picture) {
        const QString newPic = normalisedPicture(picture);
        const QString oldPic = normalisedPicture(old->PictURL);
        const QString oldName = Web::UrlFileName(oldPic);
        // A stored file name of 26 or more characters is compared by file name alone, so the same
        // name under another host or path is no change. Shorter names compare the whole normalised
        // address.
        const bool changed = oldName.size() >= 26 ? Web::UrlFileName(newPic) != oldName : newPic != oldPic;
        if (changed) {
            say(QStringLiteral("该宝贝已经下载过，但第一张主图发生变化，现在重新下载..."));
            say(QStringLiteral("原主图：") + old->PictURL);
            say(QStringLiteral("新主图：") + picture);
            return true;
        }
    }
    // A price of 0 or less on the entry never counts as a change.
    if (m_options.RepeatFilterPrice && price > 0 && !qFuzzyCompare(price, old->Price)) {
        say(QStringLiteral("该宝贝已经下载过，但价格发生变化，现在重新下载..."));
        say(QStringLiteral("原价格：") + QString::number(old->Price));
        say(QStringLiteral("新价格：") + QString::number(price));
        return true;
    }
    *message = QStringLiteral("...该宝贝以前已经下载过,本次不再下载.");
    return false;
}

} // namespace Taobao
