#pragma once
// The Alibaba English site's addresses the downloader names by their role.
#include <QString>

namespace AliEn {

// The Referer of list pages.
inline const QString kHomePage = QStringLiteral("https://www.alibaba.com/");
// The Referer of every picture download: a shop page of the site.
inline const QString kPictureReferer = QStringLiteral("https://sale.alibaba.com/");

} // namespace AliEn
