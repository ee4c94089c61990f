#pragma once
// The walk over the pages of one list, for every walk of every marketplace.
// A walk says how page k is fetched (forwards and post-backs included), parses
// it and hands its entries on, and gives its next-page rule and its own
// endings; the engine adds the bounds every walk shares: Stop, a page already
// read, a cap on pages, and a run of pages without a single entry.
#include <QString>
#include <optional>

namespace Download {

class ListWalk
{
public:
    virtual ~ListWalk() = default;

    // Pages a walk reads at most, and pages in a row without an entry that end it.
    static constexpr int kMaxPages = 1000;
    static constexpr int kEmptyPagesInARow = 3;

    enum class End {
        Walked,     // the next-page rule found no further page
        Stopped,    // Stop (or the walk's own stop, see stopped())
        Failed,     // a page could not be read (the walk said why)
        Empty,      // pages in a row without an entry
        Repeated,   // the next page is one read before
        Capped,     // kMaxPages read
        Own,        // the walk's own ending (an item count, a page retried too often)
    };

    // What follows page k.
    struct Next {
        enum Then { Page, Again, End } then = Page;
        QString address;   // Page: the next page's address; empty ends the walk
        static Next page(const QString &address) { return {Page, address}; }
        // The same page read once more (a retry): not a repeat, not a new page.
        static Next again() { return {Again, {}}; }
        static Next end() { return {End, {}}; }
    };

    // Walks from `first`, page number `firstPage`.
    End walk(const QString &first, int firstPage = 1);

protected:
    // Page k at `address`; nullopt when it could not be read (the walk logs it).
    virtual std::optional<QString> fetch(int k, const QString &address) = 0;
    // Parses page k and hands its entries on; returns how many entries it
    // held (refused and already stored ones included).
    virtual int take(int k, const QString &address, const QString &page) = 0;
    // The next-page rule and the walk's own endings, after page k's entries.
    virtual Next next(int k, const QString &address, const QString &page, int entries) = 0;
    // No further page starts (Stop; a walk may add its own limits).
    virtual bool stopped() const = 0;
    virtual void say(const QString &line) = 0;
    // The walk's record of a list that ended in empty pages (its failed list).
    virtual void endedEmpty(const QString &address) = 0;
};

} // namespace Download
