#pragma once
// What this process holds, read from /proc/self/status, in MB.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace Bench {

// The figure of `key` ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline double statusMegabytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Resident now.
inline double residentMegabytes() { return statusMegabytes("VmRSS:"); }
// Resident now, after freed memory went back to the system.
inline double trimmedResidentMegabytes()
{
    malloc_trim(0);
    return residentMegabytes();
}
// The most resident so far.
inline double peakMegabytes() { return statusMegabytes("VmHWM:"); }

// Times `setUp` once per iteration and gives the most this process grew by it
// ("memory_MB", read with `resident` outside the timing). What `setUp`
// returns is kept until it has been measured.
template<typename SetUp>
void setUpWithGrowth(benchmark::State &state, double (*resident)(), SetUp setUp)
{
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = resident();
        state.ResumeTiming();
        const auto made = setUp();
        state.PauseTiming();
        grown = std::max(grown, resident() - before);
        state.ResumeTiming();
    }
    state.counters["memory_MB"] = grown;
}

} // namespace Bench
