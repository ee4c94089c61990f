// The shared list walk: the bounds every walk gets (a page read before, the
// page cap, pages without an entry, Stop) over a scripted list, with the
// walk's own rules (a retry of the same page, its own ending) beside them.
#include "download/ListWalk.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

using End = Download::ListWalk::End;
using Next = Download::ListWalk::Next;

// A list whose page k is given by `page`: its entry count and what follows it.
struct Scripted final : Download::ListWalk {
    // What page k looks like: whether its fetch yields text, how many entries take reports, and
    // which Next follows it.
    struct Page {
        bool readable = true;
        int entries = 1;
        Next next;
    };
    // `read` is the number of fetches so far, counting this one, so a script can change a page on
    // its second reading.
    std::function<Page(int k, const QString &address, int read)> page;
    std::function<bool(int read)> stopAt = [](int) { return false; };
    QStringList fetched;
    QStringList said;
    QStringList emptyAt;
    // The page from the latest fetch; take and next answer from it, so they always describe the
    // page the walk has just fetched.
    Page current;

protected:
    std::optional<QString> fetch(int k, const QString &address) override
    {
        // The address is recorded before `page` is called, so the read count passed to it already
        // includes this fetch.
        fetched << address;
        current = page(k, address, int(fetched.size()));
        if (!current.readable)
            return std::nullopt;
        return QStringLiteral("page %1").arg(k);
    }
    int take(int, const QString &, const QString &) override { return current.entries; }
    Next next(int, const QString &, const QString &, int) override { return current.next; }
    // Stop is asked by fetch count, so stopAt(read >= 2) stops the walk once two pages have been
    // fetched.
    bool stopped() const override { return stopAt(int(fetched.size())); }
    void say(const QString &line) override { said << line; }
    void endedEmpty(const QString &address) override { emptyAt << address; }
};

QString at(int k) { return QStringLiteral("https://list.example/p%1").arg(k); }

} // namespace

TEST(ListWalk, BoundsAndTheWalksOwnRules)
{
    struct Case {
        const char *name;
        std::function<Scripted::Page(int, const QString &, int)> page;
        std::function<bool(int)> stopAt;
        End end;
        int fetches;
        const char *said;          // the line the walk ends with, or empty
        int emptyRecords = 0;
    };
    // Pages 1 to `last` link onward and the last one links to an empty address, which these cases
    // expect to end as Walked: chain(3, 5) fetches p1, p2 and p3.
    const auto chain = [](int last, int entries) {
        return [=](int k, const QString &, int) {
            return Scripted::Page{true, entries, Next::page(k < last ? at(k + 1) : QString())};
        };
    };
    const auto never = [](int) { return false; };
    // The cap case stops at 1000 fetches and names p1001, the address it did not read; in "the
    // last three pages empty" the run of empty pages wins over the list's own end at page 3.
    const Case cases[] = {
        {"three pages and no next", chain(3, 5), never, End::Walked, 3, ""},
        {"a page that links to itself", [](int, const QString &a, int) { return Scripted::Page{true, 2, Next::page(a)}; },
         never, End::Repeated, 1, "下一页地址已读过，本地址的列表到此为止：https://list.example/p1"},
        {"a link back to an earlier page",
         [](int k, const QString &, int) { return Scripted::Page{true, 2, Next::page(at(k == 3 ? 1 : k + 1))}; }, never,
         End::Repeated, 3, "下一页地址已读过，本地址的列表到此为止：https://list.example/p1"},
        {"a list without end", chain(5000, 1), never, End::Capped, 1000,
         "已读 1000 页列表，达到上限，本地址的列表到此为止：https://list.example/p1001"},
        {"pages without an entry, each a new address", chain(50, 0), never, End::Empty, 3,
         "连续 3 页未能读出任何宝贝，停止读取列表。", 1},
        {"the last three pages empty", chain(3, 0), never, End::Empty, 3, "连续 3 页未能读出任何宝贝，停止读取列表。", 1},
        {"empty pages broken by one with entries",
         [](int k, const QString &, int) { return Scripted::Page{true, k == 3 ? 1 : 0, Next::page(k < 5 ? at(k + 1) : QString())}; },
         never, End::Walked, 5, ""},
        // A retry reads the same address again: no repeat, and no new page toward the cap.
        {"a page read again twice, then the next",
         [](int k, const QString &, int read) {
             // Reads 1 and 2 of page 1 ask for it again and read 3 moves on, so the walk fetches
             // p1 three times and then p2: four fetches and no repeat.
             if (k == 1 && read < 3)
                 return Scripted::Page{true, 1, Next::again()};
             return Scripted::Page{true, 1, Next::page(k < 2 ? at(k + 1) : QString())};
         },
         never, End::Walked, 4, ""},
        {"a page read again counts toward the empty pages",
         [](int, const QString &, int) { return Scripted::Page{true, 0, Next::again()}; }, never, End::Empty, 3,
         "连续 3 页未能读出任何宝贝，停止读取列表。", 1},
        {"a page that cannot be read",
         [](int k, const QString &, int) { return Scripted::Page{k < 2, 1, Next::page(at(k + 1))}; }, never, End::Failed, 2,
         ""},
        {"Stop after the second page", chain(10, 1), [](int read) { return read >= 2; }, End::Stopped, 2, ""},
        {"Stop while a page fails is no failure",
         [](int, const QString &, int) { return Scripted::Page{false, 0, {}}; }, [](int read) { return read >= 1; },
         End::Stopped, 1, ""},
        {"the walk's own ending",
         [](int k, const QString &, int) { return Scripted::Page{true, 4, k == 2 ? Next::end() : Next::page(at(k + 1))}; },
         never, End::Own, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted walk;
        walk.page = c.page;
        walk.stopAt = c.stopAt;
        // Every case walks from p1 with the default first page number.
        EXPECT_EQ(walk.walk(at(1)), c.end);
        EXPECT_EQ(walk.fetched.size(), c.fetches);
        // An empty `said` means the walk must end without saying anything.
        if (*c.said)
            EXPECT_EQ(walk.said, QStringList{QString::fromUtf8(c.said)});
        else
            EXPECT_TRUE(walk.said.isEmpty()) << walk.said.join('\n').toStdString();
        // Only walks that stop on the run of empty pages call endedEmpty, once each in these
        // cases.
        EXPECT_EQ(walk.emptyAt.size(), c.emptyRecords);
    }
}

TEST(ListWalk, PagesAreNumberedFromTheFirstOneAndRetriesKeepTheirNumber)
{
    Scripted walk;
    QList<int> numbers;
    walk.page = [&](int k, const QString &, int read) {
        numbers << k;
        // The second fetch, page 8, asks to be read again, so 8 is listed twice while the
        // numbering starts from the given 7.
        if (read == 2)
            return Scripted::Page{true, 1, Next::again()};
        return Scripted::Page{true, 1, Next::page(k < 9 ? at(k + 1) : QString())};
    };
    EXPECT_EQ(walk.walk(at(7), 7), End::Walked);
    EXPECT_EQ(numbers, QList<int>({7, 8, 8, 9}));
}
