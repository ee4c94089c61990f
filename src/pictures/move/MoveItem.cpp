// One item of picture moving: its row, the description's and the mobile
// description's pictures in order, what the loop fetches ahead, the outcome
// and the one write of the item.
#include "pictures/move/MovePicThr.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/SafePath.h"
#include "pictures/DescPictures.h"
#include "pictures/PictureFile.h"
#include "pictures/move/FetchAhead.h"
#include "pictures/move/MoveAddress.h"
#include "pictures/move/PictureHosts.h"
#include "web/DescClean.h"

#include <QDir>
#include <QSet>

namespace Pictures {

// An empty row returns before anything is counted, so the item adds to neither m_itemsDone nor
// m_failed.
void TMovePicThr::moveItem(int n, qint64 id)
{
    App::ItemStore store(App::db());
    const QVariantMap row = store.row(id, {QStringLiteral("ShopID"), QStringLiteral("ItemID"), QStringLiteral("title"),
                                           QStringLiteral("ItemURL"), QStringLiteral("description"),
                                           QStringLiteral("WirelessDesc")});
    if (row.isEmpty())
        return;
    const QString itemId = row.value(QStringLiteral("ItemID")).toString().trimmed();
    // Both parts come from pages: they only ever name folders inside SavePath.
    QStringList parts{(m_shopId.isEmpty() ? row.value(QStringLiteral("ShopID")).toString() : m_shopId)
                      + QStringLiteral("_ItemPic")};
    if (!itemId.isEmpty())
        parts << itemId;
    CpicPath = App::safeJoin(m_options.SavePath, parts) + u'/';
    // MoveType 2 only rewrites links, so it needs no folder and skips mkpath.
    if (m_options.MoveType != 2 && !QDir().mkpath(CpicPath)) {
        // The item stays as it is: its pictures are still there for a later run.
        log(QStringLiteral("第 %1 个宝贝的图片目录不能创建: ").arg(n) + QDir::toNativeSeparators(CpicPath)
            + QStringLiteral(" (") + folderWriteProblem(CpicPath) + QStringLiteral(")，该宝贝没有改动."));
        // A folder failure counts as one failed and one retryable item, and nothing is written.
        ++m_failed;
        ++m_retryable;
        return;
    }
    m_title = row.value(QStringLiteral("title")).toString();
    m_referer = row.value(QStringLiteral("ItemURL")).toString().trimmed();

    App::ItemChanges changes;
    QString desc = row.value(QStringLiteral("description")).toString();
    desc.replace(QLatin1String("https://img"), QLatin1String("http://img"));
    // A lazily loaded picture names a placeholder in src: the picture to move
    // is the lazy one, and the moved tag must show it without any script.
    const QString resolved = Web::ResolveLazyPictures(desc);
    const bool lazyResolved = resolved != desc;
    desc = resolved;
    log(m_options.MoveType == 2 ? QStringLiteral("正在修改第 %1 个宝贝的图片链接...").arg(n)
                                : QStringLiteral("正在搬动第 %1 个宝贝的图片...").arg(n));
    // Resolving lazy pictures alone is enough to write the description back, even if no picture
    // moves.
    bool changed = lazyResolved;
    const Outcome outcome = processDescription(n, desc, &changed);
    // A stop leaves the row unwritten and the item uncounted in m_itemsDone.
    if (isStopped()) {
        m_stopped = true;
        return;
    }
    bool failedAny = logOutcome(n, outcome, QStringLiteral("描述"));
    // A failed item keeps the pictures that did move: their files exist and
    // the links already point at them.
    if (outcome == Outcome::Complete || outcome == Outcome::Partial || (outcome == Outcome::Failed && changed)) {
        changes.insert(QStringLiteral("description"), desc);
        changes.insert(QStringLiteral("isMovePic"), 0);
    }

    QString wap = row.value(QStringLiteral("WirelessDesc")).toString();
    if (m_options.MoveWapDesc && !wap.trimmed().isEmpty()) {
        wap.replace(QLatin1String("https://img"), QLatin1String("http://img"));
        bool wapChanged = false;
        const Outcome w = processMobile(n, wap, &wapChanged);
        if (isStopped()) {
            m_stopped = true;
            return;
        }
        // logOutcome is called first, so its log line and any m_partial count happen even when
        // failedAny is already true.
        failedAny = logOutcome(n, w, QStringLiteral("无线详情")) || failedAny;
        if (w == Outcome::Complete || w == Outcome::Partial || (w == Outcome::Failed && wapChanged))
            changes.insert(QStringLiteral("WirelessDesc"), wap);
    }
    if (failedAny)
        ++m_failed;
    // All changes for both descriptions go out in one update, and only when something is to be
    // written.
    if (!changes.isEmpty())
        store.update({{id, changes}});
    ++m_itemsDone;
}

// Returns true only for Failed, which the caller turns into one failed item. Partial is counted
// separately in m_partial.
bool TMovePicThr::logOutcome(int n, Outcome outcome, const QString &part)
{
    const QString item = QStringLiteral("第 %1 个宝贝的").arg(n);
    switch (outcome) {
    case Outcome::NoPictures:
        log(item + QStringLiteral("宝贝描述没有发现图片."));
        return false;
    case Outcome::Failed:
        log(item + part + QStringLiteral("图片转移失败或没有图片."));
        return true;
    case Outcome::Partial:
        ++m_partial;
        log(item + part + QStringLiteral("图片部分转移失败."));
        return false;
    case Outcome::Complete:
        log(item + part + QStringLiteral("图片已全部转移."));
        return false;
    }
    // Reached only by a value outside the four listed.
    return false;
}

TMovePicThr::Outcome TMovePicThr::processDescription(int n, QString &text, bool *changed)
{
    QList<Result> results;
    QStringList failed;
    // k numbers only the pictures actually handed to movePicture. i numbers every picture that
    // passes the two filters above, so pictures that are skipped or already known still show in
    // the "i/n/rows" log position.
    int k = 0;
    int i = 0;
    const QStringList addresses = descriptionPictures(text);
    planFetches(Kind::Description, addresses);
    for (const QString &address : addresses) {
        if (isStopped())
            break;
        if (address.contains(Hosts::kOnlineIconPath, Qt::CaseInsensitive)
            && address.contains(Hosts::kMainDomain, Qt::CaseInsensitive))
            continue;
        if (m_options.OnlyMoveTBPic && !Hosts::onPictureCdn(address))
            continue;
        ++i;
        const QString where = QStringLiteral("%1/%2/%3").arg(i).arg(n).arg(m_rows);
        if (isOwnSpace(address)) {
            log(QStringLiteral("第 ") + where + QStringLiteral(" 个图片位于自己图片空间: \"") + address + u'"');
            continue;
        }
        if (m_options.MoveType == 0 && address.contains(QLatin1String("FILE:///"), Qt::CaseInsensitive)) {
            log(QStringLiteral("第 ") + where + QStringLiteral(" 个图片已经位于自己的硬盘: \"") + address + u'"');
            continue;
        }
        // CPicList keeps every successful move for the job's lifetime, so an address already moved
        // in an earlier item is only relinked.
        if (const auto known = CPicList.constFind(address); known != CPicList.cend()) {
            log(QStringLiteral("第 ") + where + QStringLiteral(" 个图片已经下载: ") + address + QStringLiteral(" --> ")
                + *known);
            if (address != QLatin1String("http://")) {
                const QString before = text;
                text = replacePicture(text, address, *known);
                *changed = *changed || text != before;
            }
            continue;
        }
        ++k;
        log(QStringLiteral("正在下载第 ") + where + QStringLiteral(" 个图片...."));
        const Moved m = movePicture(Kind::Description, k, address);
        if (isStopped())
            break;
        results << m.result;
        switch (m.result) {
        case Result::Success:
            log(QStringLiteral("....成功.  (") + address + QStringLiteral("  ->  ") + m.newAddress
                + QStringLiteral("  ...OK!") + u')');
            CPicList.insert(address, m.newAddress);
            text = replacePicture(text, address, m.newAddress);
            *changed = true;
            break;
        case Result::NotFound:
            // NotFound always becomes the placeholder, whether or not AutoDelFailImg is set.
            text.replace(address, Hosts::kPlaceholder, Qt::CaseInsensitive);
            *changed = true;
            break;
        case Result::DownloadFailed:
            log(address + QStringLiteral(" 下载图片失败: ") + m.message);
            failed << address;
            if (m_options.AutoDelFailImg) {
                text.replace(address, Hosts::kPlaceholder, Qt::CaseInsensitive);
                *changed = true;
            }
            break;
        default:
            log(address + QStringLiteral("  ->  ") + m.message + QStringLiteral("  ...失败!"));
            log(QStringLiteral("....失败!!!"));
            failed << address;
            // A picture that came but could not be stored here is the
            // folder's fault, not the picture's: the description keeps it.
            if (m_options.AutoDelFailImg && m.result != Result::SaveFailed) {
                text.replace(address, Hosts::kPlaceholder, Qt::CaseInsensitive);
                *changed = true;
            }
            break;
        }
        // The pause follows every attempted picture, but not the skipped or known ones.
        sleep(m_delays.afterPictureMs);
    }
    // Waits for any fetches still under way before the next planFetches replaces the window.
    m_ahead->end();
    countRetryable(failed, text);
    if (i == 0)
        return Outcome::NoPictures;
    // A description whose pictures were all skipped or already known counts as Complete.
    return results.isEmpty() ? Outcome::Complete : outcomeOf(results);
}

TMovePicThr::Outcome TMovePicThr::processMobile(int n, QString &text, bool *changed)
{
    // mobilePictures may rewrite the text itself, which alone marks the mobile description
    // changed.
    const MobilePictures found = mobilePictures(text);
    *changed = found.text != text;
    text = found.text;
    QList<Result> results;
    QStringList failed;
    // Mobile sequence numbers start at 1001, apart from the description's 1, 2, and so on.
    int k = 1000;
    int i = 0;
    planFetches(Kind::Mobile, found.addresses);
    for (const QString &address : found.addresses) {
        if (isStopped())
            break;
        ++i;
        log(QStringLiteral("正在搬 %1/%2/%3 个无线详情图片.").arg(i).arg(n).arg(m_rows));
        if (isLocalPicturePath(address)) {
            log(QStringLiteral("该图片已经位于自己的硬盘: \"") + address + u'"');
            continue;
        }
        if (isOwnSpace(address)) {
            log(QStringLiteral("该图片已经位于自己的图片空间: \"") + address + u'"');
            continue;
        }
        if (const auto known = CWireLessPicList.constFind(address); known != CWireLessPicList.cend()) {
            QString shown = *known;
            log(QStringLiteral("该图片已经转移过: ") + address + QStringLiteral(" --> ")
                + shown.remove(QStringLiteral("FILE:///")));
            if (address != QLatin1String("http://")) {
                text = replacePicture(text, address, *known);
                *changed = true;
            }
            continue;
        }
        ++k;
        const Moved m = movePicture(Kind::Mobile, k, address);
        if (isStopped())
            break;
        results << m.result;
        if (m.result == Result::Success) {
            log(QStringLiteral("...成功. (") + address + QStringLiteral("  ->  ") + m.newAddress
                + QStringLiteral("  ...OK!") + u')');
            CWireLessPicList.insert(address, m.newAddress);
            text = replacePicture(text, address, m.newAddress);
            *changed = true;
        } else if (m.result == Result::SaveFailed) {
            // Not the picture's fault: it stays for a run into a folder that takes it.
            log(QStringLiteral("失败: ") + address + QStringLiteral("  ->  ") + m.message);
            // A SaveFailed picture stays in the text, so countRetryable counts it.
            failed << address;
        } else {
            if (m.result == Result::DownloadFailed)
                log(address + QStringLiteral(" 下载图片失败: ") + m.message);
            else
                log(QStringLiteral("失败: ") + address + QStringLiteral("  ->  ") + m.message);
            // Every other failure takes the picture out of the mobile description.
            text = removeMobilePicture(text, address);
            *changed = true;
        }
        sleep(m_delays.afterPictureMs);
    }
    m_ahead->end();
    countRetryable(failed, text);
    if (i == 0)
        return Outcome::NoPictures;
    return results.isEmpty() ? Outcome::Complete : outcomeOf(results);
}

// Each failed address still present in the text, compared case-insensitively, adds one to
// m_retryable. Failed pictures that were replaced by the placeholder or removed are not counted.
void TMovePicThr::countRetryable(const QStringList &failed, const QString &text)
{
    for (const QString &address : failed)
        if (text.contains(address, Qt::CaseInsensitive))
            ++m_retryable;
}

// Mirrors the loops' skip rules, so the fetch plan holds only addresses the loop is expected to
// fetch. MoveType 2 plans nothing.
bool TMovePicThr::willFetch(Kind kind, const QString &address) const
{
    if (m_options.MoveType == 2)
        return false;
    if (kind == Kind::Description) {
        return !(address.contains(Hosts::kOnlineIconPath, Qt::CaseInsensitive)
                 && address.contains(Hosts::kMainDomain, Qt::CaseInsensitive))
            && !(m_options.OnlyMoveTBPic && !Hosts::onPictureCdn(address)) && !isOwnSpace(address)
            && !address.contains(QLatin1String("FILE:///"), Qt::CaseInsensitive) && !CPicList.contains(address);
    }
    return !isLocalPicturePath(address) && !isOwnSpace(address) && !CWireLessPicList.contains(address)
        && !address.contains(QLatin1String("spaceball.gif"), Qt::CaseInsensitive);
}

// The fetches of one description run on the picture pool a few pictures ahead
// of its loop, which takes the answers in its own order. At most kWindow
// answers are under way or waiting at any time, so a description of a

void TMovePicThr::planFetches(Kind kind, const QStringList &addresses)
{
    // The plan uses fetch addresses, not source addresses: two spellings that map to the same
    // fetch address are planned once, in first-seen order.
    QStringList plan;
    QSet<QString> planned;
    for (const QString &a : addresses) {
        const QString f = fetchAddressOf(a);
        if (willFetch(kind, a) && !planned.contains(f)) {
            planned.insert(f);
            plan << f;
        }
    }
    // Assigning m_ahead destroys any previous FetchAhead, whose destructor waits for its fetches.
    // The referer is copied as it stands now, and `this` is captured, so the window must end
    // before the job goes.
    m_ahead = std::make_unique<FetchAhead>([this, referer = m_referer](const QString &f) { return fetch(f, referer); },
                                           stopFlag());
    m_ahead->plan(plan);
}

} // namespace Pictures
