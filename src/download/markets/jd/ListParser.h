#pragma once
// The JD list pages as text: category lists, search results and the shop
// search module, with their pagers, the search button's redirect of a shop
// page and the shop-module service address. Pure functions; missing markers
// give empty values.
#include <QList>
#include <QString>

namespace Jd {

// A link of a page made absolute against the page's address ("//host/x"
// takes the page's scheme); empty for "javascript:" and "#" links.
QString CompleteUrl(const QString &link, const QString &pageUrl);

struct ListEntry {
    QString url;
    QString title;
};
// The item entries of a list page in page order; links that name no item
// (a "{sku}" template) are left out.
QList<ListEntry> ListEntries(const QString &page, const QString &pageUrl);

// The address a shop page's search button leads to, completed; empty when
// the page has no such button.
QString SearchRedirect(const QString &page, const QString &pageUrl);
// The redirect is read on the first page of a line, and on a later one when
// it is not the plain all-items search.
bool RedirectWanted(const QString &redirect, bool firstPage);
// `redirect` with the line's "keyword" query value, when the line has one.
QString WithKeyword(const QString &redirect, const QString &line);
// A shop page whose items the page modules render: they come from the
// shop-module service.
bool RendersByModule(const QString &page);
bool ListsItems(const QString &page);
// The shop-module service address of page `pageNo` of a rendered page.
QString ModuleAddress(const QString &page, int pageNo);

struct Pager {
    int current = 0;     // 0 when the page does not say
    int total = 1;
    QString next;        // absolute; empty when the page links no next page
};
Pager ParsePager(const QString &page, const QString &pageUrl);
// A search address (".../Search?...") for page `page`: its "page" value
// replaced, or added.
bool IsSearchAddress(const QString &url);
QString SearchPageAddress(const QString &url, int page);
// The "page" value of an address; 0 without one.
int PageOfAddress(const QString &url);

// The id of a list entry saved title-only: between "com/" and ".htm".
QString TitleOnlyId(const QString &url);

} // namespace Jd
