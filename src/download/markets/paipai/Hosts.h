#pragma once
// The PaiPai addresses the downloader names by their role.
#include <QString>

namespace PaiPai {

// An address on this domain lists its shop pages on the PaiPai shop host,
// any other on the second one.
inline const QString kDomain = QStringLiteral("paipai.com");
inline const QString kShopHost = QStringLiteral("http://shop.paipai.com");
inline const QString kSecondShopHost = QStringLiteral("http://shop.wanggou.com");

} // namespace PaiPai
