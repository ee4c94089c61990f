#pragma once
// Runs `job` on its own thread while this (user-interface) thread keeps the
// browser engine going; returns when the job ended (or after two minutes).
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <thread>

namespace Test {

inline void runAsJob(const std::function<void()> &job)
{
    QEventLoop loop;
    std::thread worker([&] {
        job();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(120000);
    loop.exec();
    worker.join();
}

} // namespace Test
