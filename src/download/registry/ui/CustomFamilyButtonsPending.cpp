// Until the custom-site family brings its buttons, it has none.
#include "ChooserButtons.h"

namespace Download {

QList<ChooserButton> customFamilyButtons()
{
    return {};
}

} // namespace Download
