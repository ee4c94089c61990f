#include "DownloadDialogs.h"

#include "download/taobao/ui/FmMoltrano.h"
#include "download/ui/FmDownItem.h"

namespace Download {

namespace {

// The one place that names a marketplace's own download dialog; the others
// get their tab in the shared one from what they supply.
using OwnDialog = bool (*)(QWidget *parent);

OwnDialog ownDialog(const QString &marketId)
{
    static const struct {
        const char *id;
        OwnDialog run;
    } dialogs[] = {
        {"taobao", [](QWidget *parent) {
             Taobao::TFmMoltrano dlg(parent);
             dlg.exec();
             return dlg.hasDownloaded();
         }},
    };
    for (const auto &d : dialogs)
        if (marketId == QLatin1String(d.id))
            return d.run;
    return nullptr;
}

} // namespace

bool runDownloadDialog(const Marketplace &market, QWidget *parent)
{
    if (const OwnDialog run = ownDialog(market.id()))
        return run(parent);
    const Marketplace::DialogTab tab = market.dialogTab();
    if (tab.caption.isEmpty())
        return false;
    return runDownItemDialog(tab.shopType, parent);
}

bool runDownItemDialog(int DType, QWidget *parent)
{
    TFmDownItem dlg(DType, parent);
    dlg.exec();
    return dlg.hasDownloaded();
}

} // namespace Download
