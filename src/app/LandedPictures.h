#pragma once
// The pictures of one job that are in place, taken off the rows' missing
// lists in batches: one transaction at most every ~100 ms, not one write per
// picture. Only a file that is in place is ever taken off, and none is left
// on: close() (at the job's end) writes what waits, and what lands after it
// is written at once. Thread-safe; shared by the job and its picture tasks.
//
//   auto landed = std::make_shared<App::LandedPictures>();
//   ... in a picture task: landed->add(storedPath, lastOfTheJobSoFar);
//   ... at the job's end:  landed->close();
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>

namespace App {

class LandedPictures final
{
public:
    explicit LandedPictures(int intervalMs = 100);
    ~LandedPictures();   // close()
    LandedPictures(const LandedPictures &) = delete;
    LandedPictures &operator=(const LandedPictures &) = delete;

    // A picture file is in place (`path` as the rows store it). `now`: write
    // the batch at once (the job has no other picture on its way).
    void add(const QString &path, bool now = false);
    // Writes what waits; from now on every picture is written as it lands.
    void close();
    // How many transactions were written (tests).
    int writes() const;

private:
    void writeLocked();

    mutable QMutex m_mutex;
    QStringList m_waiting;
    QElapsedTimer m_sinceWrite;
    const int m_intervalMs;
    bool m_closed = false;
    int m_writes = 0;
};

} // namespace App
