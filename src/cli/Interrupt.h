#pragma once
// Ctrl-C for a job that karvelo-cli runs: the first one stops the job as the
// dialog's "停止" does, a second one ends the program at once.
#include <functional>

class QTextStream;

namespace App {
class Job;
}

namespace Cli {

// Starts the job and keeps the event loop running until the job has ended.
// `onStop` runs on the first Ctrl-C, just before the job is told to stop.
// Returns true when Ctrl-C stopped the job.
bool runStoppable(App::Job &job, const std::function<void()> &onStop = {});

// runStoppable with the job's "done/total" on the terminal's last line (on
// stderr, only when it is a terminal), cleared when the job has ended.
bool runWithCount(App::Job &job, QTextStream &err, const std::function<void()> &onStop = {});

} // namespace Cli
