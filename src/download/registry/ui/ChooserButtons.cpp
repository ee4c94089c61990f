#include "ChooserButtons.h"

#include <algorithm>

namespace Download {

QList<ChooserButton> chooserButtons()
{
    QList<ChooserButton> all = customFamilyButtons();
    all += ownSiteButtons();
    // Stable: buttons of one row keep the order their family gave them.
    std::stable_sort(all.begin(), all.end(), [](const ChooserButton &a, const ChooserButton &b) { return a.row < b.row; });
    return all;
}

} // namespace Download
