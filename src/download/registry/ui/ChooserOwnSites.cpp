// The chooser's buttons of the sites with a dialog of their own.
#include "ChooserButtons.h"

#include "download/sites/amazon/Pages.h"
#include "download/sites/amazon/ui/FmAmazonDownload.h"
#include "download/sites/mytime51/ui/FmDown51mytime.h"

namespace Download {

QList<ChooserButton> ownSiteButtons()
{
    // Makes one opener per Amazon site, with the site captured by value. The US and Japan buttons
    // share this code but open the dialog for their own site.
    const auto amazon = [](Amazon::Site site) {
        return [site](QWidget *parent) {
            Amazon::TFmCustomDownload_amazon2014 dlg(site, parent);
            dlg.exec();
            return dlg.hasDownloaded();
        };
    };
    // Rows 2, 3 and 6 leave gaps for other families' buttons, which chooserButtons merges by a
    // stable sort on row. The Amazon captions append the site's host to "下载".
    return {
        {2, QStringLiteral("btnAmazonUS"), QStringLiteral("下载") + Amazon::kUsHost, amazon(Amazon::Site::Us)},
        {3, QStringLiteral("btnAmazonJP"), QStringLiteral("下载") + Amazon::kJpHost, amazon(Amazon::Site::Jp)},
        {6, QStringLiteral("btn51mytime"), QStringLiteral("51mytime"),
         [](QWidget *parent) {
             MyTime::TFmDown51mytime dlg(parent);
             dlg.exec();
             return dlg.hasDownloaded();
         }},
    };
}

} // namespace Download
