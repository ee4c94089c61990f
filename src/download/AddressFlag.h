#pragma once
// The value of a marketplace's address flag ("--ali-item", "--jd-category"):
// an address, or a file of addresses one a line.
#include <QString>

namespace Download {

// An http(s) address with a host.
bool isWebAddress(const QString &text);

// Appends the address `value`, or every line of the file `value`, to `lines`
// (one a line). Every line must be an address; returns the usage problem, or
// empty.
QString addAddressFlag(const QString &value, QString *lines);

} // namespace Download
