#pragma once
// The download dialog of each marketplace, for the main window's platform buttons.
#include "download/Marketplace.h"

class QWidget;

namespace Download {

// Runs the marketplace's download dialog; true when something was stored, so
// the window reloads its lists.
bool runDownloadDialog(const Marketplace &market, QWidget *parent);

} // namespace Download
