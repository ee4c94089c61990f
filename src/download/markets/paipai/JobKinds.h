#pragma once
// The PaiPai job kinds: whole shops, category addresses, item addresses and
// search results.
#include "download/DownItemOptions.h"

#include <QList>

namespace PaiPai {

enum Kind : int { KindShop = 0, KindCategory = 1, KindItems = 2, KindSearch = 3 };

const QList<Download::DownItemKind> &jobKinds();

} // namespace PaiPai
