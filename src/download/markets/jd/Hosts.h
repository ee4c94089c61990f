#pragma once
// The JD addresses the downloader names by their role.
#include <QString>

namespace Jd {

// The home page: the Referer of list pages and of every picture.
inline const QString kHomePage = QStringLiteral("https://www.jd.com/");
// Item pages: kItemPages + sku id + ".html".
inline const QString kItemPages = QStringLiteral("https://item.jd.com/");
// Pictures: kPictureHost + "/" + size folder + "/" + path.
inline const QString kPictureHost = QStringLiteral("https://img10.360buyimg.com");
// The price service (JSONP).
inline const QString kPriceService = QStringLiteral("https://p.3.cn/prices/get");
// The shop-module service that renders a shop's search module.
inline const QString kModuleService = QStringLiteral("https://mall.jd.com/module/getModuleHtml.html");
// The security-check page a restriction sends the reader to.
inline const QString kSecurityHost = QStringLiteral("sec.jd.com");

} // namespace Jd
