#pragma once
// The address rules of picture moving: how a description's picture address
// is fetched and what the local copy may be called.
#include <QString>

namespace Pictures {

// The address a picture is fetched from: no "_.webp", plain HTTP, characters
// beyond the basic plane percent-escaped (Chinese ones stay). `plain` gets
// the address before the escaping: the local name is taken from it.
QString fetchAddressOf(const QString &source, QString *plain = nullptr);

// A picture name made of the time, "yyyyMMddhhmmsszzz".
QString timeStampName();

// The text between the first `start` and the next `end`, case-insensitive;
// empty when either is missing.
QString textBetweenNoCase(const QString &text, const QString &start, const QString &end);

} // namespace Pictures
