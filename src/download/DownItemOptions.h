#pragma once
// Options of the other marketplaces' download job (`TDownItemThr`): the tab
// (marketplace) and job kind, the address lines and the options of its
// dialog. The pause, the title-only mode and the picture options are the
// shared ones of CommonOptions (SpeedTime, OnlyTitleAndURL, OnleOnePic,
// AutoChangeImgSize, NewImgWidth).
#include "CommonOptions.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace Download {

// Tabs of the dialog, the marketplace of a job.
enum DownItemShopType : int { ShopType1688 = 1, ShopTypePaiPai = 2, ShopTypeAliEnglish = 3, ShopTypeJD = 4 };

struct DownItemOptions : CommonOptions {
    int ShopType = ShopType1688;
    int DownType = 0;                 // item index of the tab's job kinds
    QString URLStr;                   // addresses, one a line
    bool MultiSave = false;           // 1688 whole shops: one shop row per address
    int DownItemCount = 100000;       // "下载数量" of a tab's counted kind
    bool DownloadCustomAreaDesc = false;
    // The tab's own controls by object name (text, or "1"/"0"): what a
    // marketplace asks beyond these options stays its own.
    QVariantMap Fields;
    QString EncodeName;               // "utf-8"/"utf8": guarded pages are UTF-8, else GBK

    // Cookie overrides for the guarded fetch; the built-in ones are settings
    // (qzConfig.ini [DownItem] ItemCookie, ListCookie), empty unless set.
    QString ItemCookie;
    QString CatCookie;
    QString PageCookie;
    // The last resort before no cookie at all: the settings.
    QString BuiltInItemCookie;
    QString BuiltInListCookie;
};

// Reads the built-in cookie settings (qzConfig.ini [DownItem] ItemCookie,
// ListCookie) into the options.
void loadCookieSettings(DownItemOptions &options);

// One job kind of the dialog: its radio caption, the shop type code of its
// shop row and the shop name prefix.
struct DownItemKind {
    int shopType = 0;
    int downType = 0;
    QString caption;
    int code = 0;
    QString namePrefix;
};

// The kind `downType` of a marketplace's list; none when there is none.
std::optional<DownItemKind> findKind(const QList<DownItemKind> &kinds, int downType);

// The address lines of a job: trimmed, blank ones left out.
QStringList addressLines(const QString &text);

} // namespace Download
