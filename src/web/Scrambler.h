#pragma once
// Reversible scrambling of account names and passwords sent to our own web
// service. Not encryption: it only keeps them out of plain sight in transit.
#include <QString>
#include <QStringView>

namespace Web {

// Default offset; the configured value (qzConfig.ini) is passed by callers.
inline constexpr int kScrambleOffset = 3;

// Each character code minus the offset as two upper-case hex digits, the whole
// hex text reversed. Empty when a code does not fit (below the offset or above
// 255 + offset).
QString ScrambleText(QStringView text, int offset = kScrambleOffset);

// The reverse; empty on odd length or a non-hex pair.
QString UnscrambleText(QStringView text, int offset = kScrambleOffset);

} // namespace Web
