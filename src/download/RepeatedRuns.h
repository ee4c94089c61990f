#pragma once
// A download run made again and again, a wait apart, until Stop: the
// command line's form of a dialog's "download again every N minutes". Each
// round is a whole run of its own (its own shop, journal entry and summary);
// Stop cuts the round under way short, or ends the wait between two.
#include "app/Job.h"

#include <functional>
#include <memory>

namespace Download {

class RepeatedRuns final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RepeatedRuns)

public:
    using MakeRound = std::function<std::unique_ptr<App::Job>()>;
    // `minutes` may hold a fraction.
    RepeatedRuns(MakeRound makeRound, double minutes, QObject *parent = nullptr);

    // After the end: Stop came while waiting, so no round was cut short and
    // the rounds' endings are the whole truth.
    bool stoppedBetweenRounds() const { return m_betweenRounds.load(); }

    // The line before the wait: "120 分钟后自动重新下载。"
    static QString waitLine(double minutes);

protected:
    void run() override;

private:
    MakeRound m_makeRound;
    double m_minutes;
    std::atomic_bool m_betweenRounds{false};
};

} // namespace Download
