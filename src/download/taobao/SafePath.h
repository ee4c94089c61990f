#pragma once
// Taobao's names for the shared safe file-name helpers (download/SafePath.h).
#include "download/SafePath.h"

namespace Taobao {

using Download::isInside;
using Download::kMaxIdBytes;
using Download::kMaxNameBytes;
using Download::safeFileName;
using Download::safeJoin;

} // namespace Taobao
