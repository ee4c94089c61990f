#include "DownloadDialogs.h"

#include "download/taobao/ui/FmMoltrano.h"

namespace Download {

bool runDownloadDialog(const Marketplace &market, QWidget *parent)
{
    if (market.id() == QLatin1String("taobao")) {
        Taobao::TFmMoltrano dlg(parent);
        dlg.exec();
        return dlg.hasDownloaded();
    }
    return false;
}

} // namespace Download
