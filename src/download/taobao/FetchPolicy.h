#pragma once
// `Taobao::FetchPolicy`: the Taobao/Tmall side of the fetch chain: cookie
// lines, the charset rule (encode.txt), the restriction markers and the login
// check. Stateless; every job shares fetchPolicy().
#include "web/MarketPolicy.h"

namespace Taobao {

class FetchPolicy final : public Web::MarketPolicy
{
public:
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
};

const FetchPolicy &fetchPolicy();

// The restriction test of a list or shop page that came.
bool IsRestrictedPage(const QString &page);
// The shorter test of item pages.
bool IsRestrictedItemPage(const QString &page);
// The markers a page coming back from the browser must not hold.
bool HasBrowserRestriction(const QString &html);

// login.txt in the program folder: the first non-blank line (the login
// address used when the account list says "本地登录文件"); empty without it.
QString ReadLoginAddress();

// encode.txt in the program folder: key "taobao", lower-cased; empty without it.
QString ReadEncodeName();

} // namespace Taobao
