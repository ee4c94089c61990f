#include "DownloadThread.h"

#include "FetchPolicy.h"
#include "JobKinds.h"
#include "Hosts.h"
#include "OfferParser.h"
#include "download/MarketRecord.h"
#include "download/SafePath.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <QSet>
#include <exception>

namespace Ali1688 {

DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options,
                             std::make_unique<FetchPolicy>(options.BuiltInItemCookie, options.BuiltInListCookie),
                             parent)
{
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return Ali1688::jobKinds();
}

void DownloadThread::crawl()
{
    if (lines().isEmpty()) {
        log(QStringLiteral("您还未填入要下载的分类或宝贝地址."));
        return;
    }
    switch (options().DownType) {
    case 0:
        WholeShops();
        break;
    case 1:
        Categories();
        break;
    case 2:
        ItemAddresses();
        break;
    default:
        log(QStringLiteral("未知的下载方式。"));
        break;
    }
}

void DownloadThread::WholeShops()
{
    const bool separate = options().MultiSave;
    if (!separate && !NewJobShop(lines().first()))
        return;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        log(QStringLiteral("准备下载第 %1 个店铺 ").arg(n) + line);
        if (separate && !NewJobShop(line))
            return;
        const Web::FetchResult page = PlainFetch(line);
        if (!page.ok()) {
            if (isStopped())
                break;
            log(QStringLiteral("读取地址失败：") + page.error + QStringLiteral(" (") + line + u')');
            AddFailed(line);
            continue;
        }
        QString shop = ShopAddressOfPage(page.text);
        if (!IsShopAddress(shop)) {
            log(QStringLiteral("第 %1 个地址没有读取到店铺地址(").arg(n) + shop + QStringLiteral("). ") + line);
            shop = ShopAddressOfLine(line);
            if (shop.isEmpty())
                continue;
            log(QStringLiteral("店铺地址分析结果为：") + shop);
        }
        shop = Web::AbsoluteUrl(shop);
        if (shop.isEmpty())
            continue;
        log(QStringLiteral("准备下载第 %1 个店铺地址 ").arg(n) + shop);
        ListCrawl(shop + QStringLiteral("/page/offerlist.htm"), n);
    }
}

void DownloadThread::Categories()
{
    if (!NewJobShop(lines().first()))
        return;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        log(QStringLiteral("准备下载第 %1 个分类地址 ").arg(n) + line);
        if (isSearchAddress(line))
            SearchCrawl(line, n);
        else
            ListCrawl(line, n);
    }
}

void DownloadThread::ItemAddresses()
{
    if (!NewJobShop(lines().first()))
        return;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        log(QStringLiteral("准备下载第 %1 个宝贝 ").arg(n) + line);
        DownloadItem(line, QString());
    }
}

void DownloadThread::ListCrawl(const QString &firstUrl, int line)
{
    QString url = firstUrl;
    QSet<QString> read;
    int current = 1;
    int total = 1;
    int emptyPages = 0;
    for (int k = 1; !url.isEmpty() && !isStopped(); ++k) {
        // A page that links to itself, or a list without end, would be read for ever.
        if (read.contains(url)) {
            log(QStringLiteral("下一页地址已读过，本地址的列表到此为止：") + url);
            break;
        }
        if (k > kMaxListPages) {
            log(QStringLiteral("已读 %1 页列表，达到上限，本地址的列表到此为止：").arg(kMaxListPages) + url);
            break;
        }
        read.insert(url);
        if (k >= 2)
            log(QStringLiteral("正在读取第 %1 页的商品列表...").arg(current + 1));
        const Web::FetchResult r = GuardedFetch(url);
        if (!r.ok()) {
            if (isStopped())
                break;
            log(url + QStringLiteral("  读取分类地址失败: ") + r.error + FailedPageLog(url, r.text));
            AddFailed(url);
            return;
        }
        Web::WriteTextFile(logPath() + QStringLiteral("Cat_%1.html").arg(k), r.text);
        const ListPage page = ParseListPage(r.text);
        log(QStringLiteral("当前页面：") + page.currentText);
        current = page.current;
        if (k == 1 || total <= 1) {
            total = page.total;
            log(QStringLiteral("读取分类页面成功,本页为第 %1 页,共有 %2 页.").arg(current).arg(total));
        }
        int position = 0;
        for (const ListEntry &item : page.items) {
            if (isStopped())
                break;
            ListItem(item.url, item.title, ++position, current, total, line);
        }
        // A next-page link that changes on every page would never repeat.
        emptyPages = page.items.isEmpty() ? emptyPages + 1 : 0;
        if (emptyPages >= kEmptyPagesInARow && !page.next.isEmpty()) {
            log(QStringLiteral("连续 %1 页未能读出任何宝贝，停止读取列表。").arg(kEmptyPagesInARow));
            AddFailed(url);
            break;
        }
        url = page.next;
    }
}

void DownloadThread::SearchCrawl(const QString &firstUrl, int line)
{
    int total = 1;
    for (int page = 1; !isStopped(); ++page) {
        const QString url = SearchPageUrl(firstUrl, page);
        const Web::FetchResult r = GuardedFetch(url);
        if (!r.ok()) {
            if (isStopped())
                break;
            log(url + QStringLiteral("  读取地址失败: ") + r.error + FailedPageLog(url, r.text));
            AddFailed(url);
            return;
        }
        Web::WriteTextFile(logPath() + QStringLiteral("search_%1.html").arg(page), r.text);
        const SearchPage p = ParseSearchPage(r.text);
        total = p.total;
        if (total > kMaxListPages) {
            log(QStringLiteral("搜索结果共 %1 页，只读前 %2 页。").arg(total).arg(kMaxListPages));
            total = kMaxListPages;
        }
        log(QStringLiteral("读取搜索结果页面成功,本页为第 %1 页,共有 %2 页.").arg(page).arg(total));
        int position = 0;
        for (const ListEntry &item : p.items) {
            if (isStopped())
                break;
            ListItem(item.url, item.title, ++position, page, total, line);
        }
        if (page >= total)
            break;
    }
}

void DownloadThread::ListItem(const QString &url, const QString &title, int position, int page, int pages, int line)
{
    log(QStringLiteral("正在下载第 %1(%2/%3/%4/%5) 个商品=> ")
            .arg(attempted() + 1)
            .arg(position)
            .arg(page)
            .arg(pages)
            .arg(line)
        + title);
    DownloadItem(url, title);
}

void DownloadThread::DownloadItem(const QString &url, const QString &listTitle)
{
    // Item addresses have no list title to keep: their pages are always read.
    if (options().OnlyTitleAndURL && options().DownType != 2) {
        QString id = TitleOnlyId(url);
        if (Web::IsBlank(Web::TextBetween(url, u"/offer/", u".html")))
            id = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        QString title, error;
        if (SaveRecord(Download::TitleOnlyRecord(id, url, listTitle), {}, &title, &error))
            ItemSaved(title);
        else
            ItemFailed(QStringLiteral("保存宝贝资料出错：") + error, url);
        return;
    }
    QString title, message;
    bool saved = false;
    try {
        saved = ParseAndSave(url, &title, &message);
    } catch (const std::exception &e) {
        message = QStringLiteral("下载出错：") + QString::fromUtf8(e.what());
    }
    if (saved)
        ItemSaved(title);
    else if (!message.isEmpty())
        ItemFailed(message, url);
}

bool DownloadThread::ReadDescription(const Offer &offer, QString *description, QString *message)
{
    const QString service = descServiceUrl(offer.record.itemId);
    const Web::FetchResult answer = GbkFetch(service);
    if (!answer.ok() && !options().DownloadCustomAreaDesc) {
        // An error text is never stored as a description: the seller would upload it.
        *message = QStringLiteral("读取宝贝描述失败：") + answer.error;
        return false;
    }
    QString desc = answer.ok() ? ServiceDescription(answer.text) : QString();
    QString retry = service;
    if (!options().DownloadCustomAreaDesc) {
        *description = desc;
        return true;
    }
    if (!offer.customAreaUrl.isEmpty()) {
        retry = offer.customAreaUrl;
        const Web::FetchResult custom = GbkFetch(offer.customAreaUrl);
        if (custom.ok())
            desc = JoinDescriptions(desc, CustomAreaDescription(custom.text));
    }
    if (NeedsBrowserDescription(desc)) {
        const Web::FetchResult b = fetch().FetchByBrowser(retry);
        if (!b.ok()) {
            log(QStringLiteral("下载描述异常: ") + b.error);
            if (!answer.ok()) {
                *message = QStringLiteral("读取宝贝描述失败：") + answer.error;
                return false;
            }
        } else {
            desc = BrowserDescription(b.text);
        }
    }
    *description = desc;
    return true;
}

bool DownloadThread::ParseAndSave(const QString &url, QString *title, QString *message)
{
    const Web::FetchResult r = GuardedFetch(url);
    if (!r.ok()) {
        if (isStopped()) {
            log(QStringLiteral("...已停止，本宝贝未保存"));
            return false;
        }
        *message = url + QStringLiteral("  读取宝贝地址失败: ") + r.error + FailedPageLog(url, r.text);
        return false;
    }
    Offer offer = ParseOffer(r.text, url, options().OnleOnePic);
    // A page without an offer (a notice, a removed offer) is no item to store with price 0.
    if (OfferId(r.text).isEmpty() && offer.record.title.isEmpty() && offer.record.price <= 0) {
        *message = QStringLiteral("不是商品页面(没有商品编号、标题和价格)：") + url + FailedPageLog(url, r.text);
        return false;
    }
    App::ItemRecord &record = offer.record;
    const QString &id = record.itemId;

    QList<Picture> pictures;
    for (int n = 1; n <= offer.gallery.size(); ++n) {
        const QString name = id + u'_' + QString::number(n) + QStringLiteral(".jpg");
        const QString path = Download::safeJoin(dataPath(), {name});
        if (n == 1) {
            record.pictUrl = offer.gallery.first();
            record.localPic = path;
        }
        record.picList += name + u';';
        pictures.append({offer.gallery[n - 1], path});
    }
    for (int m = 1; m <= offer.skuPictures.size(); ++m)
        pictures.append({offer.skuPictures[m - 1],
                         Download::safeJoin(dataPath(), {id + QStringLiteral("_s") + QString::number(m) + QStringLiteral(".jpg")})});

    if (!ReadDescription(offer, &record.description, message)) {
        // Stop cut the description off: the item was not done, it did not fail.
        if (isStopped()) {
            message->clear();
            log(QStringLiteral("...已停止，本宝贝未保存"));
        }
        return false;
    }
    // Stop while the item was on the network: what it fetched is incomplete.
    if (isStopped()) {
        log(QStringLiteral("...已停止，本宝贝未保存"));
        return false;
    }
    QString error;
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace Ali1688
