#pragma once
// Shared by the files of App::Database only; nothing else includes this.
#include <QString>

namespace App::DbInternal {

// Counts every commit of this process; never vetoes one.
int onCommit(void *);
// The busy wait of every connection (busy time-out, given up inside a job
// once one wait there ran out).
int onBusy(void *, int count);
// SQLITE_BUSY or SQLITE_LOCKED, extended codes included.
bool isLock(int rc);
// Counts the time-out, locks the job out, calls the hook, throws DbLockedError.
[[noreturn]] void throwLocked(const QString &message);
// An existing, non-empty plain file, checked by stat() alone.
bool plainFile(const QString &path, QString *error);

} // namespace App::DbInternal
