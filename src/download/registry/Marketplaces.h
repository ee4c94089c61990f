#pragma once
// Every marketplace the program knows, in the order of the main window's buttons.
#include "download/Marketplace.h"
#include "web/Accounts.h"

#include <QList>

namespace Download {

const QList<const Marketplace *> &marketplaces();
// Null when no marketplace has that id.
const Marketplace *marketplace(const QString &id);

// The logins the tools beside the download work with (category properties,
// picture moving): Taobao's. main() installs them (Web::ProcessAccounts).
std::shared_ptr<const Web::Accounts> accountService();

} // namespace Download
