#pragma once
#include <QString>

namespace App {

// Every text shown to the user passes here, so a character-set conversion can
// be added in one place. Today it returns its argument unchanged.
QString FixCharSet(const QString &text);

} // namespace App
