#pragma once
// The 1688 addresses the downloader names by their role.
#include <QString>

namespace Ali1688 {

inline const QString kHomePage = QStringLiteral("https://www.1688.com/");
// Offer-search result pages: category addresses on this host are walked as search results.
inline const QString kSearchHost = QStringLiteral("s.1688.com");
// The security-check page a restriction sends the reader to.
inline const QString kSecurityHost = QStringLiteral("sec.1688.com");
// The offer-description service (GBK, a JSONP answer).
inline const QString kDescService = QStringLiteral("https://laputa.1688.com/offer/ajax/OfferDesc.do");

// The description service address of an offer.
QString descServiceUrl(const QString &offerId);
bool isSearchAddress(const QString &url);

} // namespace Ali1688
