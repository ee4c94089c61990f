#pragma once
// What every marketplace's download run shares: the pace, the limits, the
// repeat and keyword filters, the picture and SKU options, and the folders.
// A marketplace derives its own options from it (Taobao::DownloadOptions).
#include <QString>
#include <QStringList>

namespace Download {

enum KeywordType : int { KeywordBlackList = 0, KeywordWhiteList = 1 };

struct CommonOptions {
    virtual ~CommonOptions() = default;

    QString CatName;        // list label; "分类_" + date and time when blank
    QString Items;          // item addresses, one a line

    // How to download (dialog defaults).
    int SpeedTime = 0;              // ms after every saved item
    int DItemCount = 100000;
    int DItemCountType = 0;         // 0 total, 1 per list line
    int SKUCustomValueLen = 0;      // 0 = unlimited
    bool OnlyTitleAndURL = false;
    bool NoRepeat = false;
    bool RepeatFilterTitle = false;
    bool RepeatFilterPrice = false;
    bool RepeatFilterFirstImg = false;
    bool DownloadRepeatItem = false;
    bool IERetryWhenException = true;
    QStringList KeywordsList;
    int KeywordType = KeywordBlackList;
    bool DescAddTitle = true;
    bool OnleOnePic = false;
    bool ItemPicSep = false;
    bool ChangePICMD5 = false;
    bool AutoChangeImgSize = false;
    int NewImgWidth = 600;
    bool ImgHorizontal = false;
    bool NoSKUItem = false;
    bool DoNotDownPic = false;
    bool DoNotDownSKU = false;
    bool DoNotDownSKUPic = false;
    int CustomSKUQuantity = 0;      // 0 = no fixed stock per SKU

    // Items fetched at once (1: one after another, as always). With more,
    // each host keeps HostSpacing ms between requests and at most HostLimit
    // in flight (0: Workers), and slows down when it is asked too fast.
    int Workers = 1;
    int HostLimit = 0;
    int HostSpacing = 0;

    // Set by the dialog (or the CLI) from the program folder.
    QString DataPath;     // program folder's data folder, trailing '/'
    QString LogPath;      // program folder's Log folder, trailing '/'

    // Headless runs: a page that still needs a person fails the fetch instead of
    // waiting for "继续", unless the user asked for a browser window.
    bool InteractiveBrowser = true;
};

} // namespace Download
