#pragma once
// What a download run got done, for every marketplace: items begun, saved and
// failed, picture files that could not be stored, the addresses to show as
// failed, the summary lines and how the run ended. Written by the job thread,
// read from any thread.
#include "app/Job.h"

#include <QMutex>
#include <QString>
#include <QStringList>

namespace Download {

// The words of a marketplace's summary; the tally fills in the figures.
struct SummaryWords {
    QString counts;              // "%1" begun, "%2" saved, "%3" failed
    QStringList afterCounts;     // lines right after the counts (start and end time)
    QStringList afterPictures;   // lines after the picture line (what a resumed run carried)
    QString failedHeading;       // before the failed list
    QString failedJoin;          // between its addresses (and after the heading)
    bool oneMessage = false;     // the whole summary is one log message
};

class RunTally
{
public:
    struct Counts {
        int attempted = 0;
        int saved = 0;
        int failed = 0;
        int failedPictures = 0;
    };

    void reset();
    // An item is under way; returns its number in the run.
    int begin();
    void saved();
    // A failed item, counted; its line goes to the failed list (once when `once`).
    void failed(const QString &line, bool once = false);
    // A list page or line that failed: to the failed list only.
    void addFailed(const QString &line, bool once = false);
    void setFailedPictures(int count);

    Counts counts() const;
    QStringList failedList() const;
    bool hasFailures() const;
    // A stopped run is unfinished whatever it got done; failures without a
    // single save did nothing.
    App::Job::Ending ending(bool stopped) const;
    // The summary as log messages.
    QStringList summary(const SummaryWords &words) const;

private:
    mutable QMutex m_lock;
    Counts m_counts;
    QStringList m_failed;
};

} // namespace Download
