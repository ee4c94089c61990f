#pragma once
// Shared main of the benchmarks: an offscreen application (pictures, fonts and
// models behave as in the program), then Google Benchmark's own runner.
#include "app/Background.h"
#include "app/PicturePool.h"
#include "web/HostGate.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace Bench {

inline int run(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Web::ProcessHostGate hostGate;
    App::PicturePool pictures;
    App::Background background;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace Bench
