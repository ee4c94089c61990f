#include "FetchPolicy.h"

#include "Hosts.h"
#include "download/GuardedProfile.h"

namespace Jd {

const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m = Download::GuardedProfile(kSecurityHost);
        m.id = QStringLiteral("jd");
        m.domains = {QStringLiteral("jd.com"), QStringLiteral("3.cn"), QStringLiteral("360buyimg.com")};
        m.itemPageHosts = {QStringLiteral("item.jd.com")};
        // Item pages come in GBK or in UTF-8: a page that declares UTF-8 is
        // read so, decided on its bytes before anything is decoded.
        m.utf8BodyMarks = {QByteArrayLiteral("charset=utf-8"), QByteArrayLiteral("charset=\"utf-8\"")};
        // The downloader never logs in by address: no login markers.
        m.personalPage = kHomePage;
        return m;
    }();
    return p;
}

} // namespace Jd
