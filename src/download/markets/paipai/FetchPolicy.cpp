#include "FetchPolicy.h"

namespace PaiPai {

const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("paipai");
        m.domains = {QStringLiteral("paipai.com"), QStringLiteral("wanggou.com")};
        m.itemPageHostPrefixes = {QStringLiteral("auction")};
        m.itemAddressMarks = {QStringLiteral("auction")};
        m.utf8Settings = {QStringLiteral("utf-8"), QStringLiteral("utf8")};
        // A page that moved to UTF-8 says so in its head; the rest is GBK.
        m.utf8BodyMarks = {QByteArrayLiteral("<meta charset=\"utf-8\""), QByteArrayLiteral("charset=utf-8\"")};
        m.legacyCharset = QByteArrayLiteral("GBK");
        return m;
    }();
    return p;
}

} // namespace PaiPai
