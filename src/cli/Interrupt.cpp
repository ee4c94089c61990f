/*
 * Runs an App::Job on the calling thread's event loop until it finishes, turning SIGINT into a
 * stop request. The signal handler only counts and writes a byte into a self-pipe. A
 * QSocketNotifier on the pipe's read end wakes the loop, which runs onStop and job.stop once. A
 * second SIGINT in the same run exits with 130. runWithCount wraps this with a done/total line,
 * refreshed every 500 ms on stderr when it is a terminal.
 */
#include "Interrupt.h"

#include "app/Job.h"

#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Cli {

namespace {

int g_wake[2] = {-1, -1};   // the handler's byte wakes the event loop at once
// Counts SIGINTs in the current run and is reset at the start of each runStoppable.
std::atomic_int g_interrupts{0};

// The handler does no Qt work; the stop itself happens in the notifier's slot on the event loop.
void onInterrupt(int)
{
    if (g_interrupts.fetch_add(1) >= 1)
        _exit(130);   // a second Ctrl-C does not wait for the current item
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
}

} // namespace

bool runStoppable(App::Job &job, const std::function<void()> &onStop)
{
    // The pipe is made once and reused by later runs. If pipe2 fails, both ends stay -1, no
    // notifier is made and SIGINT keeps its default action.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    g_interrupts = 0;
    bool stopped = false;
    QEventLoop loop;
    std::unique_ptr<QSocketNotifier> notifier;
    if (g_wake[0] >= 0) {
        notifier = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, [&] {
            char buf[16];
            // The read end is non-blocking, so this drains every pending byte without waiting.
            while (::read(g_wake[0], buf, sizeof buf) > 0) {
            }
            if (stopped)
                return;
            stopped = true;
            if (onStop)
                onStop();
            job.stop();
        });
    }
    // Queued, so quit is delivered through the event loop that loop.exec() runs.
    QObject::connect(&job, &App::Job::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const auto previous = std::signal(SIGINT, g_wake[0] >= 0 ? onInterrupt : SIG_DFL);
    job.start();
    loop.exec();
    job.wait();
    // Restores whatever SIGINT handler was installed before this run.
    std::signal(SIGINT, previous);
    return stopped;
}

bool runWithCount(App::Job &job, QTextStream &err, const std::function<void()> &onStop)
{
    const bool tty = isatty(fileno(stderr));
    qint64 done = 0, total = 0;
    // Only the latest counts are kept; the timer below prints them, so progress signals never
    // write to the terminal directly.
    QObject::connect(&job, &App::Job::progress, &job, [&](qint64 d, qint64 t) { done = d, total = t; });
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, &job, [&] {
        if (tty && total > 0)
            err << "\r\x1b[K" << done << '/' << total << Qt::flush;
    });
    progress.start(500);
    const bool stopped = runStoppable(job, onStop);
    progress.stop();
    if (tty)
        err << "\r\x1b[K" << Qt::flush;
    return stopped;
}

} // namespace Cli
