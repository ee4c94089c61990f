#pragma once
// Escapes and encodings used in page scripts and in addresses. "ANSI" is the
// Chinese double-byte code page (GBK) the marketplaces and their tools use.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace Web {

// UTF-16 <-> GBK. Characters GBK cannot store become '?'.
QByteArray ToAnsi(QStringView text);
QString FromAnsi(const QByteArray &bytes);

// True when some character is stored in two bytes by GBK (any Chinese one).
bool HasDoubleByteChar(QStringView text);

// Replaces every "\uXXXX" (lower-case u, four hex digits) by its UTF-16 code
// unit; other text, "\U" and short escapes stay.
QString DecodeUnicodeEscapes(QStringView text);

// Text made only of "\uXXXX" escapes to its characters. Sets *ok to false and
// returns empty when a group is not four hex digits.
QString DecodeHexCodeUnits(QStringView text, bool *ok = nullptr);

// Replaces "&#123;" and "&#x7B;" references; a reference to 0, with bad
// digits or without ';' stays as written.
QString DecodeNumericEntities(QStringView text);

// Form-URL encoding with UTF-8 bytes: letters, digits and ! $ ' ( ) * - . @ _
// kept, space as '+', other bytes "%XX" (upper-case hex).
QString FormEncode(QStringView text);
// The reverse; '+' is a space, malformed escapes stay as written.
QString FormDecode(QStringView text);

// Per UTF-16 code unit: space '+', ASCII letters and digits kept, anything
// else '%' and at least two upper-case hex digits ("中" -> "%4E2D").
QString UrlEncodeChars(QStringView text);

// As UrlEncodeChars, per byte of the GBK text (always two digits).
QString UrlEncodeBytes(QStringView text);

// Trimmed, percent-decoded as UTF-8 ('+' is a space).
QString UrlDecodeAnsi(QStringView text);

// UTF-8 bytes as lower-case hex pairs; with '%' before every pair.
QString Utf8Hex(QStringView text);
QString Utf8PercentEncode(QStringView text);

// Pairs of hex digits (HexToInt rules) to bytes, read as UTF-8.
QString HexUtf8Decode(QStringView text);

} // namespace Web
