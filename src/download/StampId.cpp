/*
 * Stamps come from one process-wide counter advanced by a compare-and-swap loop.
 */
#include "StampId.h"

#include <QDateTime>
#include <atomic>

namespace Download {

QString NewStampId()
{
    static std::atomic<qint64> last{0};
    qint64 given = last.load();
    qint64 next = 0;
    do {
        // If the clock shows the last stamp's millisecond or earlier, the next stamp is last + 1.
        next = qMax(QDateTime::currentMSecsSinceEpoch(), given + 1);
    } while (!last.compare_exchange_weak(given, next));
    return QDateTime::fromMSecsSinceEpoch(next).toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

} // namespace Download
