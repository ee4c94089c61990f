#pragma once
// Every marketplace the program knows, in the order of the main window's buttons.
#include "download/Marketplace.h"

#include <QList>

namespace Download {

const QList<const Marketplace *> &marketplaces();
// Null when no marketplace has that id.
const Marketplace *marketplace(const QString &id);

} // namespace Download
