#pragma once
// The time-stamp id of an item whose page names none ("yyyyMMddhhmmsszzz").
#include <QString>

namespace Download {

// The local time as "yyyyMMddhhmmsszzz", later than every stamp given before
// in this process: two items saved in one millisecond (pages read ahead by
// workers are saved quickly) never share an id or a picture name.
QString NewStampId();

} // namespace Download
