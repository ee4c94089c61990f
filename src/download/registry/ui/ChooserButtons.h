#pragma once
// The buttons of the "复制其它" chooser. Each site family supplies its own
// (its dialogs live with it); the chooser shows them all, sorted by row.
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace Download {

struct ChooserButton {
    int row = 0;          // place in the chooser, top to bottom
    QString objectName;   // "btn" + site, for tests and the dialog's own settings
    QString caption;      // as the seller sees it
    // Opens the site's dialog modally; true when the run stored something, so
    // the main window reloads its lists after the chooser closes.
    std::function<bool(QWidget *parent)> open;
};

// Every button of the chooser, in row order.
QList<ChooserButton> chooserButtons();

// The custom-site family's buttons (download/sites/custom/ui).
QList<ChooserButton> customFamilyButtons();
// The sites with a dialog of their own: Amazon (US, Japan) and 51mytime.
QList<ChooserButton> ownSiteButtons();

} // namespace Download
