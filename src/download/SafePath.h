#pragma once
// The marketplaces' names for the one safe file-name helper (app/SafePath.h).
#include "app/SafePath.h"

namespace Download {

using App::isInside;
using App::kMaxIdBytes;
using App::kMaxNameBytes;
using App::safeFileName;
using App::safeJoin;

} // namespace Download
