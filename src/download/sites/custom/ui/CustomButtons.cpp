// The chooser's buttons of the custom-site family: one per site table of the
// program folder, each opening the site's dialog.
#include "SiteDialog.h"
#include "download/registry/ui/ChooserButtons.h"

namespace Download {

QList<ChooserButton> customFamilyButtons()
{
    QList<ChooserButton> buttons;
    for (const Custom::SiteTable &table : Custom::allTables()) {
        ChooserButton b;
        b.row = table.row;
        b.objectName = QStringLiteral("btn") + table.site;
        b.caption = table.caption;
        b.open = [table](QWidget *parent) {
            Custom::SiteDialog dialog(table, parent);
            dialog.exec();
            return dialog.stored();
        };
        buttons.append(b);
    }
    return buttons;
}

} // namespace Download
