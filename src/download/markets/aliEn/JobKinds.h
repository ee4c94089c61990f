#pragma once
// The Alibaba English site's job kinds: whole shops, category addresses,
// item addresses.
#include "download/DownItemOptions.h"

#include <QList>

namespace AliEn {

enum Kind : int { KindShop = 0, KindCategory = 1, KindItems = 2 };

const QList<Download::DownItemKind> &jobKinds();

} // namespace AliEn
