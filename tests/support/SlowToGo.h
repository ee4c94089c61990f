#pragma once
// What a thread keeps to itself (its database connection, its HTTP client)
// and takes a while to let go of: as a thread_local, it tells whether a
// thread was gone whole, clean-up included, when someone said it had ended.
#include <QThread>
#include <atomic>

namespace Test {

struct SlowToGo {
    std::atomic_int *gone = nullptr;
    ~SlowToGo()
    {
        QThread::msleep(300);
        if (gone)
            ++*gone;
    }
};

} // namespace Test
