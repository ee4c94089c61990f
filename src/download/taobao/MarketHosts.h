#pragma once
// The marketplace addresses the fetch rules name by kind. The sites move;
// keep these current here, in one place.
#include <QString>

namespace Taobao::Market {

inline const QString kHomePage = QStringLiteral("https://www.taobao.com/");
inline const QString kSearchHome = QStringLiteral("http://s.taobao.com/");
inline const QString kAffiliateHome = QStringLiteral("https://pub.alimama.com/");
// Addresses holding one of these are decoded as UTF-8.
inline const QString kSearchRoot = QStringLiteral("//s.taobao.com");
inline const QString kShopSearchRoot = QStringLiteral("//shopsearch.taobao.com");
// Security-check page, its percent-encoded form as pages quote it, and the
// verification-code page.
inline const QString kSecurityCheck = QStringLiteral("sec.taobao.com/query.htm");
inline const QString kSecurityCheckEncoded = QStringLiteral("\"http%3A%2F%2Fsec.taobao.com%2Fquery.htm%3F");
inline const QString kCheckCode = QStringLiteral("/auction/checkcode");
// Login check: the personal page and its host.
inline const QString kPersonalPage = QStringLiteral("https://i.taobao.com/my_taobao.htm");
inline const QString kPersonalHost = QStringLiteral("i.taobao.com");


} // namespace Taobao::Market
