#pragma once
// The download dialog of each marketplace, for the main window's platform buttons.
#include "download/Marketplace.h"

class QWidget;

namespace Download {

// Runs the marketplace's download dialog; true when something was stored, so
// the window reloads its lists.
bool runDownloadDialog(const Marketplace &market, QWidget *parent);

// Opens the marketplace dialog on the tab of `DType` (DownItemShopType) for a
// platform whose button has no registered marketplace yet; its "下载" tells the
// user the platform cannot be downloaded. True when something was stored.
bool runDownItemDialog(int DType, QWidget *parent);

} // namespace Download
