/*
 * Builds the RequestProfile values shared by every marketplace's clients. Each builder sets only
 * the headers its kind of request needs; every other field keeps RequestProfile's own default.
 */
#include "web/RequestProfiles.h"

namespace Web::Profiles {

RequestProfile getPage(const QString &url, const QString &cookieLine)
{
    RequestProfile p;
    p.userAgent = kAgentChrome;
    p.connection = QStringLiteral("keep-alive");
    p.accept = QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    p.contentType = QStringLiteral("text/html");
    p.referer = url;
    // The extra headers hold only this one cookie line, so any extra headers set earlier are
    // dropped. GetItemPage later swaps this line for the item line.
    p.extraHeaders = {cookieLine};
    return p;
}

RequestProfile skuData(const QString &itemUrl)
{
    RequestProfile p;
    p.userAgent = kAgentFirefox;
    // The suffix starts with '&', so it joins an item address that already has a query string.
    p.referer = itemUrl + QStringLiteral("&qq-pf-to=pcqq.c2c");
    return p;
}

RequestProfile mobileDescription(const QString &itemUrl)
{
    RequestProfile p;
    p.userAgent = kAgentAndroid;
    p.accept = QStringLiteral("*/*");
    p.acceptLanguage = QStringLiteral("zh-CN,zh;q=0.8");
    p.acceptEncoding = false;
    p.referer = itemUrl;
    p.readTimeoutMs = 60000;
    return p;
}

} // namespace Web::Profiles
