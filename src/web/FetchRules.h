#pragma once
// How one kind of request goes through the fetch chain: how often it is
// tried, the pauses before and between the tries, and for pictures how many
// may be under way before the next one waits its turn. Every pause of the
// chain ends at Stop. The named rules are the program's own numbers; a job or
// a test may shorten the pauses of its copy.
//
//   Web::FetchRules rules = Web::FetchRules::picture();
//   Web::HttpResult r = Web::FetchPicture(http, url, rules, stopFlag);
namespace Web {

struct FetchRules {
    int tries = 1;
    int pauseMs = 0;               // before each retry
    bool retryTls = true;          // false: a TLS failure goes to the browser, not to a retry
    bool skipWhenStopped = false;  // true: no request at all once the job is stopping
    int firstPauseMs = 0;          // before the first try as well
    // Pictures: one that finds more than `busyHigh` under way waits until
    // `busyLow` or fewer are left (0: the picture pool's own bound).
    int busyHigh = 0;
    int busyLow = 0;

    // List, shop, category and shop-search pages (callers pass 3 tries).
    static constexpr FetchRules page(int tries = 3) { return {tries, 500, true, true}; }
    // Small data answers (SKU data).
    static constexpr FetchRules data(int tries) { return {tries, 600, true, true}; }
    // Item pages: the list-driven downloads retry once, never after a TLS
    // failure (that one goes to the browser).
    static constexpr FetchRules itemPage(bool listDriven) { return {listDriven ? 2 : 1, 600, false, false}; }
    // A downloaded picture: one retry after 2 s; with more than 60 under way
    // the next waits until 20 are left.
    static constexpr FetchRules picture() { return {2, 2000, true, true, 0, 60, 20}; }
    // A moved picture: three tries, each after a 100 ms breath.
    static constexpr FetchRules movedPicture() { return {3, 100, true, true, 100}; }
};

// The name the item requests and the property service know the rules by.
using Attempts = FetchRules;

} // namespace Web
