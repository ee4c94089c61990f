#pragma once
// The marketplace addresses picture moving names by role. The sites move;
// keep these current here.
#include <QString>

namespace Pictures::Hosts {

// The picture CDN: current domain and the old one still found in descriptions.
inline const QString kPictureCdn = QStringLiteral("alicdn.com");
inline const QString kOldPictureCdn = QStringLiteral("taobaocdn.com");
// The one-pixel picture a description gets instead of one that is gone.
inline const QString kPlaceholder = QStringLiteral("https://img.alicdn.com/tps/i1/T1.ZdOXmthXXXXXXXX-1-1.gif");
// The online-status icon on the marketplace's main domain.
inline const QString kOnlineIconPath = QStringLiteral("/online.ww");
inline const QString kMainDomain = QStringLiteral("taobao.com");
// The user's picture space.
inline const QString kPictureSpace = QStringLiteral("https://tadget.taobao.com");
inline QString uploadAddress() { return kPictureSpace + QStringLiteral("/picture/upload_picture.htm?upload_m=normal"); }
inline QString listAddress()
{
    return kPictureSpace
        + QStringLiteral("/redaction/redaction/json.json?order_by=0&ignore_cat=0&client_type=&status=-1&cat_id=0"
                         "&page=1&cmd=json_batch_query&_input_charset=utf-8&_=1389253734560");
}
inline QString legacyListAddress() { return kPictureSpace + QStringLiteral("/manage/picList.htm"); }
inline const QString kMyTaobao = QStringLiteral("https://i.taobao.com/my_taobao.htm");

// Mode 2: an old CDN address rewritten to the current CDN, in this order.
QString rewriteToCurrentCdn(QString address);
bool onPictureCdn(const QString &address);

} // namespace Pictures::Hosts
