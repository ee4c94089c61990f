#pragma once
// `Ali1688::FetchPolicy`: the 1688 side of the fetch chain: the cookie lines
// (the job's overrides, the browser's cookie, then the built-in cookie
// settings), GBK pages unless the job says UTF-8, and the restriction markers.
// One per job: it carries that job's built-in cookie settings.
#include "web/MarketPolicy.h"

namespace Ali1688 {

class FetchPolicy final : public Web::MarketPolicy
{
public:
    FetchPolicy(const QString &builtInItemCookie = {}, const QString &builtInListCookie = {});

    QString itemCookieLine(const Web::FetchState &state) const override;
    QString listCookieLine(const Web::FetchState &state) const override;
    bool isItemPageAddress(const QString &url) const override;
    bool decodesAsUtf8(const QString &url, const QString &encodeName) const override;
    QByteArray legacyCharset() const override { return QByteArrayLiteral("GBK"); }
    bool isRestrictedPage(const QString &page) const override;
    bool isRestrictedItemPage(const QString &page) const override;
    bool hasBrowserRestriction(const QString &html) const override;
    bool failureGoesToBrowser(Web::FetchForm form, Web::ErrorKind kind) const override;
    QString handOverLogLine() const override;
    QString handOverMessage() const override;
    QString personalPage() const override;
    bool showsLogin(const QString &answer) const override;
    bool isItemPageHost(const QString &host) const override;
    bool isMarketHost(const QString &host) const override;

private:
    QString m_itemCookie;
    QString m_listCookie;
};

// The restriction test of a guarded page that came.
bool IsRestrictedPage(const QString &page);
// The markers a page from the browser must not hold.
bool HasBrowserRestriction(const QString &html);

} // namespace Ali1688
