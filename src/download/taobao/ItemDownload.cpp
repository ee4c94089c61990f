#include "ItemDownload.h"

#include "DownloadOptions.h"

namespace Taobao {

ItemDownloadResult DownloadItem(RunContext &ctx, const QString &itemUrl, const QString &listPicture)
{
    Q_UNUSED(ctx);
    Q_UNUSED(itemUrl);
    Q_UNUSED(listPicture);
    ItemDownloadResult r;
    r.message = QStringLiteral("item download not built yet");
    return r;
}

ItemDownloadResult SaveItemPage(RunContext &ctx, const QString &itemUrl, const QString &listPicture,
                                const QString &page)
{
    Q_UNUSED(ctx);
    Q_UNUSED(itemUrl);
    Q_UNUSED(listPicture);
    Q_UNUSED(page);
    ItemDownloadResult r;
    r.message = QStringLiteral("item download not built yet");
    return r;
}

} // namespace Taobao
