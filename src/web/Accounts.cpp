/*
 * Keeps the process's one Accounts service behind a mutex; process() hands each caller its own
 * shared reference, so a later install() cannot free a service still in use.
 */
#include "web/Accounts.h"

#include <QMutex>

namespace Web {

namespace {

QMutex g_lock;
std::shared_ptr<const Accounts> g_accounts;

} // namespace

std::shared_ptr<const Accounts> Accounts::process()
{
    const QMutexLocker guard(&g_lock);
    return g_accounts;
}

void Accounts::install(std::shared_ptr<const Accounts> accounts)
{
    const QMutexLocker guard(&g_lock);
    g_accounts = std::move(accounts);
}

} // namespace Web
