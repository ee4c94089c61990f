/*
 * Builds an item's picture list with each address fetched once, finds the pictures a shop's
 * earlier run left missing, and runs the saving of one item. The row is stored by StoreItem with
 * its pending pictures, the fetches start afterwards, and finish applies the total limit and
 * pause. Hooks decide which pictures are fetched and how paths are stored; without a start hook
 * nothing is listed or fetched.
 */
#include "ItemSaver.h"

#include "MarketRecord.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/SafePath.h"

#include <QDir>

namespace Download {

void AddPicture(QList<PictureStart> &list, int kind, const QString &path, int index, const QString &url)
{
    if (url.isEmpty())
        return;
    // Duplicates are keyed on kind and address, so one address used as item and SKU picture gives
    // two entries; the first index is kept.
    for (PictureStart &p : list)
        if (p.kind == kind && p.url == url) {
            p.paths << path;
            return;
        }
    list.append({kind, {path}, index, url});
}

QList<PictureStart> MissingPicturesOf(const QString &shopId)
{
    QList<PictureStart> list;
    const QString folder = App::shopDataDir(shopId);
    for (const App::ItemStore::MissingPicture &p : App::ItemStore(App::db()).missingPicturesOfShop(shopId)) {
        // Backslashes are turned to slashes and the path resolved against the program folder
        // before the check.
        const QString path = QDir(App::AppPath()).filePath(QString(p.path).replace(u'\\', u'/'));
        if (App::isInside(folder, path))
            list.append({1, {path}, 0, p.url});
    }
    return list;
}

bool ItemSaver::fetched(const PictureStart &p) const
{
    return m_hooks.start && (!m_hooks.downloads || m_hooks.downloads(p));
}

QString ItemSaver::store(const App::ItemRecord &row, const QString &shopId, const QList<PictureStart> &pictures) const
{
    QList<App::ItemStore::MissingPicture> missing;
    // Only pictures that will be fetched are listed as missing, under the paths rows keep.
    for (const PictureStart &p : pictures)
        if (fetched(p))
            for (const QString &path : p.paths)
                missing.append({m_hooks.storedPath ? m_hooks.storedPath(path) : path, p.url});
    const QString title = StoreItem(row, shopId, missing);
    // Fetches start only after StoreItem, so each missing entry exists before its file can clear
    // it.
    for (const PictureStart &p : pictures)
        if (fetched(p))
            m_hooks.start(p);
    return title;
}

void ItemSaver::finish(bool saved, int savedBefore) const
{
    // With total 10, savedBefore 9 reaches the limit; an unsaved attempt never does.
    if (saved && m_limits.total > 0 && savedBefore + 1 >= m_limits.total) {
        if (m_hooks.limitReached)
            m_hooks.limitReached();
        if (m_hooks.log)
            m_hooks.log(QStringLiteral("已下载到设定的宝贝数量，程序停止下载!"));
    }
    // The pause follows saved and unsaved attempts alike.
    if (m_limits.pauseMs >= 1 && m_hooks.pause)
        m_hooks.pause(m_limits.pauseMs);
}

} // namespace Download
