/*
 * Sorts host names case-insensitively: one test matches three exact item-page hosts, the other
 * accepts a marketplace domain or any subdomain of it.
 */
#include "MarketHosts.h"

namespace Taobao::Market {

namespace {
bool inDomain(const QString &host, QLatin1String domain)
{
    // The dot keeps lookalikes out: "nottaobao.com" fails, "a.taobao.com" passes.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}
} // namespace

bool isItemPageHost(const QString &host)
{
    const QString h = host.toLower();
    return h == QLatin1String("item.taobao.com") || h == QLatin1String("detail.tmall.com") || h == QLatin1String("detail.tmall.hk");
}

bool isMarketHost(const QString &host)
{
    const QString h = host.toLower();
    return inDomain(h, QLatin1String("taobao.com")) || inDomain(h, QLatin1String("tmall.com")) || inDomain(h, QLatin1String("tmall.hk"));
}

} // namespace Taobao::Market
