#pragma once
// The journal of download runs (table `DownloadRun`): one row per run with
// what it was asked to do, the shop row it fills, how far its list walk got,
// its counts and failed item addresses, and its state. A run that did not end
// cleanly is found there at the next start and can be continued.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace App {

class Database;

namespace RunState {
inline constexpr char16_t Running[] = u"running";
inline constexpr char16_t Stopped[] = u"stopped";
inline constexpr char16_t Crashed[] = u"crashed";
inline constexpr char16_t Done[] = u"done";
// Ended without Stop but with items, list pages or pictures still missing.
inline constexpr char16_t Failed[] = u"failed";
}

struct RunEntry {
    qint64 id = 0;
    QString kind;          // "taobao/shop", "taobao/category", ...
    QString addresses;     // what was asked for, one a line
    QString options;       // the run's options (JSON, no cookies)
    QString shopId;        // the shop row it fills; empty before one exists
    int pagesDone = 0;     // list pages whose every entry was dealt with
    QString nextPage;      // the page that follows them, when the walk follows links
    bool listDone = false; // the list walk reached its end
    int saved = 0;
    int failed = 0;
    QStringList failedItems;   // item addresses still to try again
    QString state;
    QString started;
    QString updated;
    QString ended;

    bool unfinished() const { return state != QStringView(RunState::Done); }
};

// The line that tells of a run markCrashed() found.
QString crashedRunNotice(qint64 id);
// The line that refuses a run another live process is running.
QString runBusyNotice(qint64 id, qint64 pid);

class RunJournal {
public:
    explicit RunJournal(Database &db);

    // A new running entry of this process; returns its id.
    qint64 begin(const QString &kind, const QString &addresses, const QString &options);
    // An unfinished entry runs again, in this process.
    void reopen(qint64 id);
    // Takes an unfinished entry for this process, atomically: two processes
    // resuming one run at once get one Claimed and one Busy. A running entry
    // whose process is gone may be taken.
    enum class Claim { Claimed, Busy, Missing, Finished };
    Claim claim(qint64 id, qint64 *ownerPid = nullptr);
    void setShop(qint64 id, const QString &shopId);
    // A list page is through: every entry on it saved, refused or failed.
    void pageDone(qint64 id, int pagesDone, const QString &nextPage = {});
    void listDone(qint64 id);
    void setItems(qint64 id, int saved, int failed, const QStringList &failedItems);
    // The run ended with this state (stopped or done).
    void finish(qint64 id, QStringView state);
    // A running entry whose process is gone becomes crashed; returns their ids.
    QList<qint64> markCrashed();
    std::optional<RunEntry> find(qint64 id);
    // The newest unfinished run of this kind (and these addresses when given).
    std::optional<RunEntry> lastUnfinished(const QString &kind = {}, const QString &addresses = {});
    // Newest first.
    QList<RunEntry> list();
    // Keeps every unfinished run and the newest `keepFinished` finished ones.
    int prune(int keepFinished = 50);

private:
    Database &m_db;
};

} // namespace App
