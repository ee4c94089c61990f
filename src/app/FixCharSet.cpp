/*
 * Passes every user-facing text through unchanged, as one place for conversion.
 */
#include "app/FixCharSet.h"

namespace App {

QString FixCharSet(const QString &text)
{
    return text;
}

} // namespace App
