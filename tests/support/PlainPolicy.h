#pragma once
// A marketplace of the tests' own for the fetch chain below any real one:
// UTF-8 unless the page is GBK-encoded on purpose, "访问受限" marks a
// restriction page, "logged-in" a login. Shows the chain needs nothing but a
// policy from a marketplace.
#include "web/MarketPolicy.h"
#include "web/PageFetch.h"

namespace Test {

class PlainPolicy final : public Web::MarketPolicy
{
public:
    QString itemCookieLine(const Web::FetchState &s) const override { return QStringLiteral("Cookie: ") + s.ItemCookie; }
    QString listCookieLine(const Web::FetchState &s) const override { return QStringLiteral("Cookie: ") + s.CatCookie; }
    bool isItemPageAddress(const QString &url) const override { return url.contains(QLatin1String("/item")); }
    bool decodesAsUtf8(const QString &, const QString &encodeName) const override { return encodeName != QLatin1String("gbk"); }
    QByteArray legacyCharset() const override { return QByteArrayLiteral("GBK"); }
    bool isRestrictedPage(const QString &page) const override { return page.contains(QStringLiteral("访问受限")); }
    bool failureGoesToBrowser(Web::FetchForm form, Web::ErrorKind kind) const override
    {
        return form == Web::FetchForm::Page || (form == Web::FetchForm::ItemPage && kind == Web::ErrorKind::Tls);
    }
    bool isRestrictedItemPage(const QString &page) const override { return page.contains(QStringLiteral("访问受限")); }
    bool hasBrowserRestriction(const QString &html) const override { return html.contains(QStringLiteral("访问受限")); }
    QString handOverLogLine() const override { return QStringLiteral("请在浏览器里验证"); }
    QString handOverMessage() const override { return QStringLiteral("请验证后点\"继续\""); }
    QString personalPage() const override { return QStringLiteral("https://www.1688.com/me"); }
    bool showsLogin(const QString &answer) const override { return answer.contains(QLatin1String("logged-in")); }
    bool isItemPageHost(const QString &host) const override { return host.startsWith(QLatin1String("item.")); }
    bool isMarketHost(const QString &host) const override { return host.endsWith(QLatin1String("1688.com")); }
};

} // namespace Test
