#pragma once
// Text primitives every page parser is written in. Stateless and re-entrant.
// Positions in the public results are 1-based where the function name says
// "Pos", otherwise Qt's 0-based/-1 convention. Markers and needles may be given
// in any string form, plain "UTF-8" literals included.
#include <QAnyStringView>
#include <QString>
#include <QStringView>

namespace Web {

// Removes characters up to U+0020 from both ends. Unlike QString::trimmed it
// keeps U+00A0 and U+3000, which are content on marketplace pages.
QString Trim(const QString &text);

// The text without control characters (U+0000..U+001F, U+007F..U+009F); with
// `keepTabsAndLineBreaks` tab, CR and LF stay (descriptions keep their layout).
QString RemoveControlChars(const QString &text, bool keepTabsAndLineBreaks = false);
QStringView Trim(QStringView text);

// True when the text is empty after Trim.
bool IsBlank(QStringView text);

// Case changes of ASCII letters only; every other character (ß, Chinese,
// full-width letters) stays as it is, so positions never move.
QString AsciiUpper(const QString &text);
QString AsciiLower(const QString &text);

// 0-based index of the needle at or after `from`, ASCII letters compared
// without case and everything else exactly; -1 when absent. An empty needle
// is found at `from` (when from <= size).
qsizetype IndexOfText(QStringView text, QAnyStringView needle, qsizetype from = 0);
bool ContainsText(QStringView text, QAnyStringView needle);

// The text between the first start marker and the first end marker after it,
// in the case of the given text and not trimmed. Empty start marker: all
// before the first end marker; empty end marker: all after the first start
// marker. Empty when a marker is missing or both markers are empty.
QString TextBetween(QStringView text, QAnyStringView start, QAnyStringView end);

// 1-based position of the n-th non-overlapping, exact occurrence of the needle,
// or 0 when there are fewer (or the needle is empty, or n < 1).
qsizetype PosOfNth(QStringView text, QAnyStringView needle, int n);

// Characters in reverse order; a surrogate pair stays one character.
QString ReverseText(QStringView text);

// Decimal text of n: the last two characters when longer, "0"-padded when one.
QString TwoDigits(qint64 n);

// Integer part, plus one when the fraction is at least 0.5; negative values are
// truncated towards zero. Saturates outside the qint64 range; NaN gives 0.
qint64 RoundHalfUp(double x);

// Keeps only ASCII digits and '.', parses the rest as a decimal number; the
// default when that fails. Never negative (a minus sign is dropped).
double NumberFromText(QStringView text, double defaultValue);

// Value of one hex digit (either case), or -1.
int HexDigitValue(char16_t c);

// Hexadecimal text to integer: trimmed, non-hex characters count as 0, empty
// gives 0. Never fails (overflow wraps).
qint64 HexToInt(QStringView text);

// 32 upper-case hex digits: MD5 over this machine's identity, the current local
// time "yyyyMMddhhmmsszzz" and the text. Unique per call within the process.
// Lower: the same digits in lower case (package picture names).
enum class HexCase { Upper, Lower };
QString NewUniqueId(const QString &text = QString(), HexCase hexCase = HexCase::Upper);

} // namespace Web
