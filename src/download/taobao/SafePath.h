#pragma once
// Taobao's names for the one safe file-name helper (app/SafePath.h).
#include "app/SafePath.h"

namespace Taobao {

using App::isInside;
using App::kMaxIdBytes;
using App::kMaxNameBytes;
using App::safeFileName;
using App::safeJoin;

} // namespace Taobao
