#pragma once
// The request profiles every marketplace's clients share (browser-like headers
// per kind of page); a marketplace adds the ones naming its own addresses.
// Apply with client.setProfile(...).
#include "web/HttpClient.h"

namespace Web::Profiles {

inline const QString kAgentMsie8 = QStringLiteral(
    "Mozilla/5.1 (compatible; MSIE 8.0; Windows NT 7.1; WOW64; Trident/5.0; SLCC2; .NET CLR 2.0.50727; .NET CLR 3.5.30729; "
    ".NET CLR 3.0.30729; Media Center PC 6.0; BRI/2; NP06; .NET4.0C; InfoPath.3)");
inline const QString kAgentChrome = QStringLiteral(
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/31.0.1650.57 Safari/537.36");
inline const QString kAgentMsie7 = QStringLiteral(
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; WOW64; Trident/5.0; SLCC2; .NET CLR 2.0.50727; .NET CLR 3.5.30729; "
    ".NET CLR 3.0.30729; Media Center PC 6.0; BRI/2; NP06; .NET4.0C; InfoPath.3)");
inline const QString kAgentFirefox = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64; rv:49.0) Gecko/20100101 Firefox/49.0");
inline const QString kAgentAndroid = QStringLiteral(
    "Mozilla/5.0 (Linux; U; Android 0.5; en-us) AppleWebKit/522+ (KHTML, like Gecko) Safari/419.3");

// GetPage: Referer is the address itself, the one cookie line for it.
RequestProfile getPage(const QString &url, const QString &cookieLine);
// GetData's default agent; Referer is item address + "&qq-pf-to=pcqq.c2c".
RequestProfile skuData(const QString &itemUrl);
// The mobile description client (60 s read time-out, no Accept-Encoding).
RequestProfile mobileDescription(const QString &itemUrl);

} // namespace Web::Profiles
