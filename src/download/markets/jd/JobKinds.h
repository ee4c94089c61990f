#pragma once
// The JD job kinds: category, search and shop addresses (one kind: a shop is
// copied through its all-items page), and item addresses.
#include "download/DownItemOptions.h"

#include <QList>

namespace Jd {

enum JobKind : int { KindCategory = 0, KindItems = 1 };

const QList<Download::DownItemKind> &jobKinds();

} // namespace Jd
