#include "OfferPages.h"

namespace Ali1688 {

QString DescriptionSoFar(const OfferPages &pages)
{
    QString desc = pages.service.ok() ? ServiceDescription(pages.service.text) : QString();
    if (pages.customArea.ok())
        desc = JoinDescriptions(desc, CustomAreaDescription(pages.customArea.text));
    return desc;
}

ParsedOffer ParseOfferPages(const OfferPages &pages, bool onlyOnePic, bool customAreaDesc)
{
    ParsedOffer p;
    // A page without an offer (a notice, a removed offer) is no item to store with price 0.
    if (!LooksLikeOffer(pages.page)) {
        p.message = QStringLiteral("不是商品页面(没有商品编号、标题和价格)：") + pages.url;
        return p;
    }
    p.offer = ParseOffer(pages.page, pages.url, onlyOnePic, pages.readAt);
    // An error text is never stored as a description: the seller would upload it.
    const QString unread = QStringLiteral("读取宝贝描述失败：") + pages.service.failed.text;
    const bool serviceFailed = !pages.service.ok();
    if (serviceFailed && (!customAreaDesc || (pages.browser.asked && !pages.browser.ok()))) {
        p.outcome = ParsedOffer::Failed;
        p.message = unread;
        return p;
    }
    QString desc = DescriptionSoFar(pages);
    if (customAreaDesc && pages.browser.ok())
        desc = BrowserDescription(pages.browser.text);
    p.offer.record.description = desc;
    p.outcome = ParsedOffer::Record;
    return p;
}

} // namespace Ali1688
