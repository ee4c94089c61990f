#pragma once
// What the fetch chain asks of a marketplace: which cookie line an address
// gets, how its pages are decoded, what a restriction page looks like and how
// a login shows. The chain itself knows no marketplace; each one writes its
// own policy (stateless, shared by every job of that marketplace).
#include "web/FetchError.h"

#include <QString>

namespace Web {

struct FetchState;

// The three ways the chain fetches: list and shop pages (GetPage), item pages
// (GetItemPage) and small data answers (GetData).
enum class FetchForm { Page, ItemPage, Data };

// Where an outcome goes: the caller keeps it (a page or a failure as it is),
// or the browser gets the address.
enum class Route { Keep, Browser };

class MarketPolicy
{
public:
    virtual ~MarketPolicy() = default;

    // The "Cookie:" request line for an item page and for any other page,
    // chosen from the job's cookie sources.
    virtual QString itemCookieLine(const FetchState &state) const = 0;
    virtual QString listCookieLine(const FetchState &state) const = 0;
    virtual bool isItemPageAddress(const QString &url) const = 0;

    // True: the page at `url` is UTF-8 (`encodeName` is the user's setting);
    // false: the marketplace's legacy charset.
    virtual bool decodesAsUtf8(const QString &url, const QString &encodeName) const = 0;
    virtual QByteArray legacyCharset() const = 0;
    // True: the raw body declares itself UTF-8, whatever the address says.
    // Decided before decoding, so that a page is never decoded twice.
    virtual bool bodyDeclaresUtf8(const QByteArray &) const { return false; }

    // The restriction test of a list or shop page that came, the shorter one
    // of an item page that came, and the one of a page the browser brought
    // back. Bodies only: a failed request is judged by its kind below.
    virtual bool isRestrictedPage(const QString &page) const = 0;
    virtual bool isRestrictedItemPage(const QString &page) const = 0;
    virtual bool hasBrowserRestriction(const QString &html) const = 0;
    // The failed requests of a fetch form that the browser is asked to load.
    virtual bool failureGoesToBrowser(FetchForm form, ErrorKind kind) const = 0;

    // What the user reads when a restriction page needs a person: the log
    // line and the message of the browser's "继续" wait.
    virtual QString handOverLogLine() const = 0;
    virtual QString handOverMessage() const = 0;

    // The login check: the page to ask and whether its answer shows a login.
    virtual QString personalPage() const = 0;
    virtual bool showsLogin(const QString &answer) const = 0;

    // The browser keeps cookies of the marketplace's pages for the next job.
    virtual bool isItemPageHost(const QString &host) const = 0;
    virtual bool isMarketHost(const QString &host) const = 0;
};

// The one decision of the chain: from the outcome's kind, and on success only
// from its body. Data answers never go to the browser; a stop never does.
inline Route routeOf(const MarketPolicy &policy, FetchForm form, ErrorKind kind, const QString &body)
{
    if (form == FetchForm::Data)
        return Route::Keep;
    if (kind == ErrorKind::None) {
        const bool restricted =
            form == FetchForm::Page ? policy.isRestrictedPage(body) : policy.isRestrictedItemPage(body);
        return restricted ? Route::Browser : Route::Keep;
    }
    return isRequestFailure(kind) && policy.failureGoesToBrowser(form, kind) ? Route::Browser : Route::Keep;
}

} // namespace Web
