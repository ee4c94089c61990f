// Time-stamp ids of items whose page names none: stored back to back (pages
// read ahead by workers), and from several threads, they never meet.
#include "download/StampId.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

TEST(StampId, ReadsAsTheLocalTimeAndNeverRepeats)
{
    // Seventeen characters, the length the ids must have, so string order matches time order.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QStringList ids;
    for (int i = 0; i < 500; ++i)
        ids << Download::NewStampId();
    ASSERT_EQ(ids.first().size(), 17);
    EXPECT_GE(ids.first(), before);
    // Each of 500 back-to-back ids must sort after the one before, so stamps made within one
    // millisecond must still differ.
    for (int i = 1; i < ids.size(); ++i)
        ASSERT_LT(ids[i - 1], ids[i]) << "stamp " << i << " is not later than the one before";
}

TEST(StampId, ThreadsSideBySideGetStampsOfTheirOwn)
{
    std::mutex lock;
    QSet<QString> seen;
    int given = 0;
    std::vector<std::thread> threads;
    // Four threads of 200 ids each; any duplicate across threads would make the set smaller than
    // the count given.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            QStringList mine;
            for (int i = 0; i < 200; ++i)
                mine << Download::NewStampId();
            // The lock guards only the shared set and count; the ids are made outside it, so the
            // calls can run side by side.
            const std::lock_guard guard(lock);
            for (const QString &id : mine)
                seen.insert(id);
            given += int(mine.size());
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(seen.size(), given);
}
