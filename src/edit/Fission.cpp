/*
 * Searches the marketplace for each checked item and adds copies of the item's row under titles
 * taken from the result pages. FissionJob::run goes through the entries and reads each row and its
 * missing pictures. It then builds a FissionWalk whose callbacks do the HTTP search and
 * parseSearchHits, the filtering through filterFissionTitle with brand names from brandsOf, and
 * the save through ItemStore::append. fissionItem drives those callbacks breadth first. Brand
 * lists stay cached per category in m_brands for the whole run, while m_added and m_failed add up
 * over all items and decide the job's ending.
 */
#include "edit/Fission.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "web/HttpClient.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace Edit {

namespace {

// Takes the text after the first `left` up to the next `right` after it, e.g. `"title":"ab",` with
// left `"title":"` and right `"` gives "ab". It is empty when either marker is missing.
QString between(const QString &text, const QString &left, const QString &right)
{
    const int a = text.indexOf(left);
    if (a < 0)
        return {};
    const int from = a + int(left.size());
    const int b = text.indexOf(right, from);
    return b < 0 ? QString() : text.mid(from, b - from);
}

} // namespace

QString removeEscapedTags(const QString &text)
{
    static const QString open = QStringLiteral("\\u003c"), close = QStringLiteral("\\u003e");
    QString out = text;
    for (int a = out.indexOf(open, 0, Qt::CaseInsensitive); a >= 0; a = out.indexOf(open, a, Qt::CaseInsensitive)) {
        const int b = out.indexOf(close, a + int(open.size()), Qt::CaseInsensitive);
        if (b < 0)
            break;
        out.remove(a, b + int(close.size()) - a);
    }
    return out;
}

// The lazy match runs from each "nid": to the nearest "user_id", so each match is one result's
// piece of the page, and its title and raw title are read only inside it. A piece without a title
// gives an empty title, which fissionItem skips.
QList<SearchHit> parseSearchHits(const QString &page)
{
    static const QRegularExpression result(QStringLiteral("\"nid\":.*?\"user_id\""),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    QList<SearchHit> hits;
    for (auto it = result.globalMatch(page); it.hasNext();) {
        const QString part = it.next().captured(0);
        hits.append({removeEscapedTags(between(part, QStringLiteral("\"title\":\""), QStringLiteral("\""))),
                     removeEscapedTags(between(part, QStringLiteral("\"raw_title\":\""), QStringLiteral("\"")))});
    }
    return hits;
}

QStringList fissionKeywords(const QString &text)
{
    QStringList words;
    // Splitting on all three line-break forms gives the same keywords for memo text from any
    // platform.
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString w = line.trimmed();
        if (!w.isEmpty())
            words << w;
    }
    return words;
}

// The checks run in a fixed order: the white list needs any one word, the black list rejects on
// its first word found, and the brand rule comes last. The matching is case-insensitive in each of
// them. `log` is written to on each rejection and brand hit, so it must not be null then.
std::optional<QString> filterFissionTitle(const QString &candidate, const FissionOptions &o, const QStringList &brands,
                                          QStringList *log)
{
    if (!o.whiteList.isEmpty()) {
        bool hit = false;
        for (const QString &w : o.whiteList)
            if (candidate.contains(w, Qt::CaseInsensitive)) {
                hit = true;
                break;
            }
        if (!hit) {
            *log << QStringLiteral("新标题没有包含任何白名单关键字 ") + o.whiteList.last() + QStringLiteral(" ,弃用。(")
                        + candidate + u')';
            return std::nullopt;
        }
    }
    for (const QString &b : o.blackList)
        if (candidate.contains(b, Qt::CaseInsensitive)) {
            *log << QStringLiteral("新标题包含黑名单关键字 ") + b + QStringLiteral(" ,弃用。(") + candidate + u')';
            return std::nullopt;
        }
    QString title = candidate;
    if (o.brand == BrandRule::Keep)
        return title;
    // Brands are handled one after another on the title as already changed, so Remove and Replace
    // add up over several brands. Reject returns at the first brand found. A title emptied by
    // Remove is dropped later by fissionItem.
    for (const QString &brand : brands) {
        if (brand.isEmpty() || !title.contains(brand, Qt::CaseInsensitive))
            continue;
        *log << QStringLiteral("新标题包含品牌名称 ") + brand + QStringLiteral(" 已做处理。(") + title + u')';
        switch (o.brand) {
        case BrandRule::Remove: title.remove(brand, Qt::CaseInsensitive); break;
        case BrandRule::Reject: return std::nullopt;
        case BrandRule::Replace: title.replace(brand, o.newBrandName, Qt::CaseInsensitive); break;
        case BrandRule::Keep: break;
        }
    }
    return title;
}

// `found` works as the queue. `seen` drops a page title already met in any earlier search, and
// `names` drops a filtered title already taken. A candidate equal to the item's own title is
// skipped. With maxCount 2 and a first page giving A, B, C that all pass, A and B are saved and
// the loop breaks before C. When maxCount is 0 or less, nothing is searched.
int fissionItem(const QString &title, int maxCount, const FissionWalk &walk)
{
    struct Found {
        QString name, raw;
    };
    QList<Found> found;
    QSet<QString> seen, names;
    QString term = title;
    int index = -1, count = 0;
    while (!term.isEmpty() && count < maxCount && !walk.stopped()) {
        const QList<SearchHit> hits = walk.search(term);
        for (const SearchHit &hit : hits) {
            if (walk.stopped() || count >= maxCount)
                break;
            if (hit.title.isEmpty() || seen.contains(hit.title))
                continue;
            seen.insert(hit.title);
            const auto candidate = walk.filter(hit.title);
            if (!candidate || candidate->isEmpty() || *candidate == title || names.contains(*candidate))
                continue;
            found.append({*candidate, hit.rawTitle});
            names.insert(*candidate);
            // save gets the number the copy would have. A failed save leaves `count` as it was, so
            // the next candidate gets the same number, yet the title stays in `found` and is still
            // searched.
            if (walk.save(*candidate, count + 1))
                ++count;
        }
        ++index;
        // The next term is the next queued result's raw title, or its filtered title when the raw
        // one is empty. Once the queue is used up the term is empty and the walk ends.
        term = index < found.size() ? (found[index].raw.isEmpty() ? found[index].name : found[index].raw) : QString();
    }
    return count;
}

QString defaultFissionSearchUrl()
{
    return QStringLiteral("https://s.taobao.com/search");
}

QString fissionSearchUrl(const QString &base, const QString &term, const QDate &today)
{
    // '&' is used when the base already has a query. The term is percent-encoded from UTF-8, so "a
    // b" becomes "q=a%20b".
    return base + (base.contains(u'?') ? u'&' : u'?') + QStringLiteral("initiative_id=staobaoz_")
           + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("&q=")
           + QString::fromLatin1(QUrl::toPercentEncoding(term));
}

FissionJob::FissionJob(QObject *parent)
    : App::Job(parent), m_searchUrl(defaultFissionSearchUrl())
{
}

QStringList FissionJob::brandsOf(const QString &category)
{
    // A row without a category, or with one that is no number, has no brands
    // to look up: its titles are taken without the brand check.
    bool ok = false;
    const qint64 cid = category.trimmed().toLongLong(&ok);
    if (!ok || cid <= 0)
        return {};
    // Each category is looked up once a run, so its hint is logged once.
    const auto known = m_brands.constFind(cid);
    if (known != m_brands.cend())
        return *known;
    // The entry is put into the cache before loading. A category without properties or with a
    // failed read then stays cached, so its hint, its pause and its error are not repeated.
    QStringList &brands = m_brands[cid];
    try {
        return loadBrands(cid, brands);
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取类目 %1 的品牌名称失败：%2").arg(cid).arg(e.message()));
        return {};
    }
}

// When the category has no property rows, the hint is logged between blank lines and the job waits
// m_hintPauseMs unless stopped. Otherwise the names fill the cached list in place.
QStringList FissionJob::loadBrands(qint64 cid, QStringList &brands)
{
    App::Database &db = App::db();
    if (!db.scalar(QStringLiteral("SELECT 1 FROM property2013_category WHERE cid=? LIMIT 1"), {cid}).isValid()) {
        log(QString());
        log(QStringLiteral("提示：您还未下载过该分类的宝贝属性，需要您下载一次该宝贝的属性后才能检测该类目的牌子名称。"));
        log(QString());
        waitUnlessStopped(m_hintPauseMs);
        return {};
    }
    App::Query q(db, QStringLiteral("SELECT vname FROM property2013_prop_value WHERE pid=20000 AND cid=?"), {cid});
    while (q.next())
        brands << q.text(0);
    return brands;
}

void FissionJob::run()
{
    log(QStringLiteral("线程已启动..."));
    Web::HttpClient http;
    // A read timeout of 120000 ms, two minutes; the abort flag below lets a stop cut short a
    // request in progress.
    http.setReadTimeout(120000);
    const auto stop = stopFlag();
    http.setAbortFlag(stop.get());
    App::ItemStore store(App::db());
    int checked = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        emit progress(i, m_entries.size());
        const int n = i + 1;
        if (isStopped()) {
            log(QStringLiteral("程序被终止，正在结束..."));
            break;
        }
        if (!m_entries[i].checked) {
            log(QStringLiteral("第 %1 个宝贝没有勾选，程序跳过该宝贝...").arg(n));
            continue;
        }
        // Only the entries actually tried are counted, and a count of zero gives the NothingDone
        // ending.
        ++checked;
        const qint64 id = m_entries[i].id;
        QVariantMap row;
        try {
            row = store.row(id);
        } catch (const App::DbError &e) {
            ++m_failed;
            log(QStringLiteral("第 %1 个宝贝读取失败：%2").arg(n).arg(e.message()));
            continue;
        }
        // A row deleted since the list was taken is skipped without counting as a failure.
        if (row.isEmpty()) {
            log(QStringLiteral("第 %1 个宝贝（id %2）已不存在，跳过。").arg(n).arg(id));
            continue;
        }
        const QString title = row.value(QStringLiteral("title")).toString();
        const QString category = row.value(QStringLiteral("category")).toString();
        log(QStringLiteral("正在准备裂变第%1个宝贝 ").arg(n) + title);
        // Without "id" each copy is stored as a new row rather than under the source item's id.
        row.remove(QStringLiteral("id"));
        QList<App::ItemStore::MissingPicture> missing;
        // A failed read of the missing pictures is ignored, and the copies are then appended with
        // an empty list.
        try {
            missing = store.missingPictures(id);
        } catch (const App::DbError &) {
        }

        FissionWalk walk;
        walk.stopped = [this] { return isStopped(); };
        walk.search = [&](const QString &term) -> QList<SearchHit> {
            const Web::HttpResult r = http.get(fissionSearchUrl(m_searchUrl, term, QDate::currentDate()));
            if (!r.ok) {
                // A request broken off by a stop is not counted as a failure.
                if (!isStopped()) {
                    ++m_failed;
                    log(QStringLiteral("搜索失败（%1）：%2").arg(term, r.errorText));
                }
                return {};
            }
            return parseSearchHits(QString::fromUtf8(r.body));
        };
        walk.filter = [&](const QString &candidate) {
            QStringList lines;
            // brandsOf is called for each candidate, but after the first lookup it answers from
            // the cache. The rule Keep skips the lookup entirely.
            const QStringList brands = m_options.brand == BrandRule::Keep ? QStringList() : brandsOf(category);
            const auto title = filterFissionTitle(candidate, m_options, brands, &lines);
            for (const QString &l : std::as_const(lines))
                log(l);
            return title;
        };
        walk.save = [&](const QString &newTitle, int count) {
            QVariantMap copy = row;
            copy.insert(QStringLiteral("title"), newTitle);
            try {
                store.append(copy, missing);
            } catch (const App::DbError &e) {
                ++m_failed;
                log(QStringLiteral("%1->%2. %3  ....增加失败：%4").arg(n).arg(count).arg(newTitle, e.message()));
                return false;
            }
            log(QStringLiteral("%1->%2. %3  ....增加成功。").arg(n).arg(count).arg(newTitle));
            return true;
        };
        const int k = fissionItem(title, m_options.maxCount, walk);
        m_added += k;
        log(QStringLiteral("第%1个宝贝共裂变%2个宝贝!").arg(n).arg(k));
    }
    m_stopped = isStopped();
    if (!m_stopped)
        log(QStringLiteral("全部完成。共增加了%1个裂变宝贝.").arg(m_added));
    emit progress(m_entries.size(), m_entries.size());
    // No checked entry gives NothingDone. A stop or any failure gives WithFailures. Otherwise the
    // job keeps its default ending.
    if (checked == 0)
        setEnding(Ending::NothingDone);
    else if (m_stopped || m_failed > 0)
        setEnding(Ending::WithFailures);
}

} // namespace Edit
