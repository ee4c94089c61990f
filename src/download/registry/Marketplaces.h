#pragma once
// Every marketplace the program knows, in the order of the main window's buttons.
#include "download/Marketplace.h"
#include "web/Accounts.h"

#include <QList>

namespace Download {

const QList<const Marketplace *> &marketplaces();

// Platforms with a place in the shared download dialog whose marketplace is
// not built yet: their tab and kinds show, "下载" says so. A registered
// marketplace of the same place takes the tab over.
struct PlannedTab {
    Marketplace::DialogTab tab;
    QList<DownItemKind> kinds;
    QString buttonName;   // the main window's button that opens the tab, if any
};
const QList<PlannedTab> &plannedTabs();
// Null when no marketplace has that id.
const Marketplace *marketplace(const QString &id);

// The logins the tools beside the download work with (category properties,
// picture moving): Taobao's. main() installs them (Web::ProcessAccounts).
std::shared_ptr<const Web::Accounts> accountService();

} // namespace Download
