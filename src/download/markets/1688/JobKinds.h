#pragma once
// The 1688 job kinds: whole shops, category and list addresses, item addresses.
#include "download/DownItemOptions.h"

#include <QList>

namespace Ali1688 {

const QList<Download::DownItemKind> &jobKinds();

} // namespace Ali1688
