#pragma once
// The journal of one download run, for every marketplace: started with the
// run's kind, addresses and options, written as the run goes (its shop, list
// line, pages read, failed items) so that a stopped or killed run can go on,
// and taken up again by `--resume`. A journal that cannot be written never
// stops the download; the run then only cannot be continued.
#include "app/Job.h"
#include "app/RunJournal.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace Download {

class RunRecord
{
public:
    using Log = std::function<void(const QString &)>;
    explicit RunRecord(Log log) : m_log(std::move(log)) {}

    enum class Opened {
        Fresh,      // a new run: begin() when its input is good
        Resume,     // the run to continue, claimed for this process
        Refused,    // logged; the run ends with `ending`
    };
    struct Opening {
        Opened how = Opened::Fresh;
        std::optional<App::RunEntry> run;
        App::Job::Ending ending = App::Job::Ending::AllDone;
    };
    // Runs that ended without a word become crashed (logged); for `resumeId`
    // > 0 that run is found and claimed, when it is one of `market`'s
    // ("1688" takes "1688/category").
    Opening open(qint64 resumeId, const QString &market);

    void begin(const QString &kind, const QString &addresses, const QString &options);
    // Goes on with a claimed run: its failed items are the ones to try again.
    void reopen(const App::RunEntry &run);
    // A resumed run that starts over: nothing of its journalled progress holds.
    void restart();
    // 0 while the run has no entry.
    qint64 id() const { return m_id.load(); }

    void setShop(const QString &shopId);
    // A list page is through (every entry saved, refused or failed).
    void pageDone(int pagesDone, const QString &nextPage = {});
    // A run over list lines goes on to line `line` (1-based), filling `shopId`.
    void lineStarted(int line, const QString &shopId);
    // The list walk reached its end.
    void listWalked();
    bool listComplete() const { return m_listComplete; }

    // An item ended. `done`: saved, or gone from the site; otherwise `entry`
    // (its address, then tab-separated what retrying it needs) is kept.
    void itemEnded(const QString &url, const QString &entry, bool done, int savedTotal);
    const QStringList &failedItems() const { return m_failedItems; }
    void setFailedItems(const QStringList &items) { m_failedItems = items; }
    void forget(const QString &entry) { m_failedItems.removeAll(entry); }

    // The run's state: stopped, done, or failed when its list was not read
    // through or items or pictures are missing; says when it can go on.
    void finish(bool stopped, bool complete, int failedPictures);

private:
    template<typename F> void write(F &&change);
    // The saved count of items that changed nothing else goes with the next page, line or end.
    void flushItems();

    Log m_log;
    std::atomic<qint64> m_id{0};
    bool m_broken = false;
    bool m_listComplete = false;
    QStringList m_failedItems;
    int m_savedTotal = 0;
    bool m_itemsDirty = false;
};

} // namespace Download
