#include "DownloadDialogs.h"

#include "download/DownItemOptions.h"
#include "download/taobao/ui/FmMoltrano.h"
#include "download/ui/FmDownItem.h"

namespace Download {

bool runDownloadDialog(const Marketplace &market, QWidget *parent)
{
    if (market.id() == QLatin1String("taobao")) {
        Taobao::TFmMoltrano dlg(parent);
        dlg.exec();
        return dlg.hasDownloaded();
    }
    if (market.id() == QLatin1String("1688"))
        return runDownItemDialog(ShopType1688, parent);
    return false;
}

bool runDownItemDialog(int DType, QWidget *parent)
{
    TFmDownItem dlg(DType, parent);
    dlg.exec();
    return dlg.hasDownloaded();
}

} // namespace Download
