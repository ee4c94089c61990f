/*
 * Builds the site's market profile once, on first call, in a function-local static, and returns
 * that same instance on every later call; FetchPolicy passes it to ProfilePolicy.
 */
#include "FetchPolicy.h"

namespace AliEn {

const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("alibaba-en");
        m.domains = {QStringLiteral("alibaba.com")};
        m.itemAddressMarks = {QStringLiteral("/product/")};
        m.utf8Settings = {QStringLiteral("utf-8"), QStringLiteral("utf8")};
        m.utf8BodyMarks = {QByteArrayLiteral("<meta charset=\"utf-8\""), QByteArrayLiteral("charset=utf-8\"")};
        m.legacyCharset = QByteArrayLiteral("ISO-8859-1");
        return m;
    }();
    return p;
}

} // namespace AliEn
