/*
 * Turns a MarketProfile into the marketplace policy the fetch chain calls. Each MarkerRule becomes
 * a Markers object: one MarkerSearch holds the any-of markers first and then each allOf group's
 * markers in order, so one scan fills a found vector that matches() reads back by position. A
 * cookie line comes from the first non-blank source in the profile's order. The charset,
 * item-address, login and host answers are linear walks over the profile's lists. The policy
 * copies the profile and the built-in cookies at construction and changes nothing afterwards.
 */
#include "MarketProfile.h"

#include "web/PageFetch.h"
#include "web/TextUtils.h"

#include <algorithm>

namespace Web {

namespace {

// The markers of a rule as one list: the any-of markers, then each group's.
QStringList allMarkers(const MarkerRule &rule)
{
    // The order is what Markers::matches relies on: any-of markers take indices 0 to anyCount-1,
    // and each group then takes the next run of indices.
    QStringList all = rule.any;
    for (const QStringList &group : rule.allOf)
        all += group;
    return all;
}

} // namespace

ProfilePolicy::Markers::Markers(const MarkerRule &rule)
    : m_minSize(rule.minSize), m_anyCount(rule.any.size()), m_search(allMarkers(rule), rule.ignoreAsciiCase)
{
    for (const QStringList &group : rule.allOf)
        m_groupSizes.push_back(group.size());
}

bool ProfilePolicy::Markers::matches(const QString &text) const
{
    // The verdicts in their order: too short, then any single marker, then a
    // group whose markers all stand (an empty group never does).
    if (text.size() < m_minSize)
        return true;
    // One vector per thread is reused from page to page, so a call allocates nothing new; scan()
    // resets and resizes it to the search's size.
    thread_local std::vector<char> found;
    // With m_anyCount as the decisive bound, the scan stops at the first any-of marker it finds;
    // true here means one stands.
    if (m_search.scan(text, found, m_anyCount))
        return true;
    // Example: two any-of markers and groups of sizes 3 and 0; the first group is found[2..4] and
    // the empty one adds 0 to `at` and is skipped.
    qsizetype at = m_anyCount;
    for (const qsizetype size : m_groupSizes) {
        const auto first = found.begin() + at;
        if (size > 0 && std::all_of(first, first + size, [](char f) { return f != 0; }))
            return true;
        at += size;
    }
    return false;
}

ProfilePolicy::ProfilePolicy(const MarketProfile &profile, const QString &builtInItemCookie,
                             const QString &builtInListCookie)
    : m_profile(profile),
      m_builtInItemCookie(builtInItemCookie),
      m_builtInListCookie(builtInListCookie),
      m_page(profile.restrictedPage),
      m_itemPage(profile.restrictedItemPage),
      m_browser(profile.browserRestriction)
{
}

QString ProfilePolicy::cookieLine(const QList<CookieSource> &sources, const FetchState &s) const
{
    // Example: sources {Browser, BuiltInItem} with a blank browser cookie and a built-in "a=1"
    // give cookiePrefix + "a=1".
    for (CookieSource source : sources) {
        const QString *value = nullptr;
        switch (source) {
        case CookieSource::Item: value = &s.ItemCookie; break;
        case CookieSource::List: value = &s.CatCookie; break;
        case CookieSource::Browser: value = &s.WebBrowserCookie; break;
        case CookieSource::Page: value = &s.TBCookie; break;
        case CookieSource::BuiltInItem: value = &m_builtInItemCookie; break;
        case CookieSource::BuiltInList: value = &m_builtInListCookie; break;
        }
        if (value && !IsBlank(*value))
            return m_profile.cookiePrefix + *value;
    }
    // No fallback cookie: no stale session of somebody else is ever sent.
    return m_profile.cookiePrefix;
}

QString ProfilePolicy::itemCookieLine(const FetchState &state) const
{
    return cookieLine(m_profile.itemCookies, state);
}

QString ProfilePolicy::listCookieLine(const FetchState &state) const
{
    return cookieLine(m_profile.listCookies, state);
}

bool ProfilePolicy::isItemPageAddress(const QString &url) const
{
    for (const QString &mark : m_profile.itemAddressMarks)
        if (url.contains(mark))
            return true;
    return false;
}

bool ProfilePolicy::decodesAsUtf8(const QString &url, const QString &encodeName) const
{
    // The setting name must equal a listed one exactly, case included.
    if (m_profile.utf8Settings.contains(encodeName))
        return true;
    for (const QString &mark : m_profile.utf8AddressMarks)
        if (url.contains(mark))
            return true;
    return false;
}

bool ProfilePolicy::bodyDeclaresUtf8(const QByteArray &body) const
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; };
    // Only ASCII capitals are folded, on both sides, so "UTF-8" in a mark also finds "utf-8" in
    // the body.
    for (const QByteArray &mark : m_profile.utf8BodyMarks) {
        const auto at = std::search(body.begin(), body.end(), mark.begin(), mark.end(),
                                    [&](char a, char b) { return lower(a) == lower(b); });
        if (at != body.end())
            return true;
    }
    return false;
}

bool ProfilePolicy::failureGoesToBrowser(FetchForm form, ErrorKind kind) const
{
    switch (form) {
    case FetchForm::Page:
        return m_profile.pageFailuresToBrowser.has(kind);
    case FetchForm::ItemPage:
        return m_profile.itemPageFailuresToBrowser.has(kind);
    case FetchForm::Data:
        return false;
    }
    // Reached only for a form value outside the enum.
    return false;
}

bool ProfilePolicy::showsLogin(const QString &answer) const
{
    for (const QString &mark : m_profile.loginMarkers)
        if (answer.contains(mark))
            return true;
    return false;
}

bool ProfilePolicy::isMarketHost(const QString &host) const
{
    const QString h = host.toLower();
    // Domains must be listed in lower case, since only the host is lowered. Example: domain
    // "example.com" accepts "shop.Example.com" but not "badexample.com", where the character
    // before the match is 'd', not '.'.
    for (const QString &d : m_profile.domains)
        if (h == d || (h.endsWith(d) && h.size() > d.size() && h.at(h.size() - d.size() - 1) == u'.'))
            return true;
    return false;
}

bool ProfilePolicy::isItemPageHost(const QString &host) const
{
    const QString h = host.toLower();
    if (m_profile.itemPageHosts.contains(h))
        return true;
    // A prefix alone is not enough: "detail.other.org" fails unless the whole host is also a
    // market host.
    for (const QString &prefix : m_profile.itemPageHostPrefixes)
        if (h.startsWith(prefix) && isMarketHost(h))
            return true;
    return false;
}

} // namespace Web
