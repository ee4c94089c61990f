#pragma once
// A marketplace as the fetch chain sees it, written down as data: its hosts,
// the cookie sources of its requests, its charset rule and its restriction
// markers. `ProfilePolicy` is the one MarketPolicy every marketplace uses; a
// marketplace supplies a profile (and its parsers and job kinds), no code.
#include "web/MarketPolicy.h"
#include "web/MarkerSearch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

namespace Web {

// Where a cookie line may come from, tried in the order a profile lists them;
// the first that is not blank is sent. The built-in ones are the job's
// settings, handed to the policy when it is made.
enum class CookieSource { Item, List, Browser, Page, BuiltInItem, BuiltInList };

// What makes a page a restriction page: shorter than `minSize`, or holding any
// of `any`, or holding every marker of one of `allOf`.
struct MarkerRule {
    int minSize = 0;
    QStringList any;
    QList<QStringList> allOf;
    bool ignoreAsciiCase = false;   // the browser writes tags as it likes
};

// A set of failure kinds, as bits of ErrorKind.
class FailureKinds
{
public:
    constexpr FailureKinds() = default;
    FailureKinds(std::initializer_list<ErrorKind> kinds)
    {
        for (ErrorKind k : kinds)
            m_bits |= bit(k);
    }
    static FailureKinds all()
    {
        FailureKinds k;
        k.m_bits = ~0u;
        return k;
    }
    bool has(ErrorKind kind) const { return (m_bits & bit(kind)) != 0; }

private:
    static constexpr unsigned bit(ErrorKind k) { return 1u << static_cast<unsigned>(k); }
    unsigned m_bits = 0;
};

struct MarketProfile {
    QString id;                       // as the registry names it

    // Hosts: the market's domains (a host or any subdomain of one), its item
    // page hosts (exact, or a prefix such as "detail." on a market host), and
    // the address parts that make an address an item page's.
    QStringList domains;
    QStringList itemPageHosts;
    QStringList itemPageHostPrefixes;
    QStringList itemAddressMarks;

    QString cookiePrefix;             // every "Cookie:" line starts so
    QList<CookieSource> itemCookies;
    QList<CookieSource> listCookies;

    // Charset: pages are UTF-8 when the job's setting names it, when the
    // address holds one of `utf8AddressMarks`, or when the raw body declares
    // it with one of `utf8BodyMarks` (ASCII, any case); else `legacyCharset`.
    QStringList utf8Settings;
    QStringList utf8AddressMarks;
    QList<QByteArray> utf8BodyMarks;
    QByteArray legacyCharset;

    MarkerRule restrictedPage;
    MarkerRule restrictedItemPage;
    MarkerRule browserRestriction;

    // Failed requests, by fetch form, that the browser is asked to load.
    FailureKinds pageFailuresToBrowser;
    FailureKinds itemPageFailuresToBrowser;

    QString handOverLogLine;
    QString handOverMessage;

    // The login check: the page asked, and markers any of which shows a
    // login in its answer (none: the marketplace never logs in by address).
    QString personalPage;
    QStringList loginMarkers;
};

class ProfilePolicy : public MarketPolicy
{
public:
    explicit ProfilePolicy(const MarketProfile &profile, const QString &builtInItemCookie = {},
                           const QString &builtInListCookie = {});

    const MarketProfile &profile() const { return m_profile; }

    QString itemCookieLine(const FetchState &state) const override;
    QString listCookieLine(const FetchState &state) const override;
    bool isItemPageAddress(const QString &url) const override;
    bool decodesAsUtf8(const QString &url, const QString &encodeName) const override;
    bool bodyDeclaresUtf8(const QByteArray &body) const override;
    QByteArray legacyCharset() const override { return m_profile.legacyCharset; }
    bool isRestrictedPage(const QString &page) const override { return m_page.matches(page); }
    bool isRestrictedItemPage(const QString &page) const override { return m_itemPage.matches(page); }
    bool hasBrowserRestriction(const QString &html) const override { return m_browser.matches(html); }
    bool failureGoesToBrowser(FetchForm form, ErrorKind kind) const override;
    QString handOverLogLine() const override { return m_profile.handOverLogLine; }
    QString handOverMessage() const override { return m_profile.handOverMessage; }
    QString personalPage() const override { return m_profile.personalPage; }
    bool showsLogin(const QString &answer) const override;
    bool isItemPageHost(const QString &host) const override;
    bool isMarketHost(const QString &host) const override;

private:
    // Marker lists are searched on every page of a crawl: all markers of a
    // rule in one pass over the page.
    class Markers
    {
    public:
        explicit Markers(const MarkerRule &rule);
        bool matches(const QString &text) const;

    private:
        int m_minSize = 0;
        qsizetype m_anyCount = 0;               // the search's first markers
        std::vector<qsizetype> m_groupSizes;    // then each allOf group's, in order
        MarkerSearch m_search;
    };

    QString cookieLine(const QList<CookieSource> &sources, const FetchState &state) const;

    MarketProfile m_profile;
    QString m_builtInItemCookie;
    QString m_builtInListCookie;
    Markers m_page;
    Markers m_itemPage;
    Markers m_browser;
};

} // namespace Web
