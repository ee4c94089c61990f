#pragma once
// Hosts the item page names by kind: description scripts, SKU data, pictures,
// the mobile description service and the shop's asynchronous areas. The live
// sites move; keep them current here.
#include <QString>

namespace Taobao::Hosts {

inline const QString kDescription = QStringLiteral("desc.alicdn.com");
inline const QString kDetailService = QStringLiteral("detailskip.taobao.com");
inline const QString kAsyncContent = QStringLiteral("tds.alicdn.com");
inline const QString kMobileService = QStringLiteral("hws.m.taobao.com");
inline const QString kItemPage = QStringLiteral("item.taobao.com/item.htm");

// "http://desc.alicdn.com" — a description address is this host's.
inline QString descriptionAddress() { return QStringLiteral("http://") + kDescription; }
// "http://desc" — the short prefix description addresses are recognised by.
inline QString descriptionShort() { return QStringLiteral("http://") + kDescription.section(u'.', 0, 0); }
// Prefix of the page's "photo_url" value.
inline QString imageUploadPath() { return QStringLiteral("https://img.alicdn.com/bao/uploaded/"); }
// Item page address of an id ("http" for the description Referer, "https" to fetch).
inline QString itemPageUrl(const QString &id, bool https = true)
{
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + kItemPage + QStringLiteral("?id=") + id;
}
inline QString mobileDescriptionUrl(const QString &id)
{
    return QStringLiteral("https://") + kMobileService
        + QStringLiteral("/cache/mtop.wdetail.getItemDescx/4.9/?data=%7B%22item_num_id%22%3A%22") + id
        + QStringLiteral("%22%7D");
}
inline QString asyncAreaUrl(const QString &p)
{
    return QStringLiteral("https://") + kAsyncContent + QStringLiteral("/asyn.htm?p=") + p;
}

} // namespace Taobao::Hosts
