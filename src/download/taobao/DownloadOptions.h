#pragma once
// What one Taobao/Tmall download run is asked to do (every option of the
// download dialog, with the dialog's defaults) and the run state that the crawl
// hands to the item download.
#include "download/CommonOptions.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace Download {
class RunTally;
}

namespace Web {
class HttpClient;
class Browser;
class PageFetch;
}

namespace Taobao {

// Job kinds (`DownloadType`): the dialog tab that was active on start.
enum DownloadType : int {
    DownloadShop = 0,        // whole shop by address or seller name
    DownloadCategory = 1,    // in-shop category or in-shop search address
    DownloadItemList = 2,    // item addresses, one a line
    DownloadSearch = 3,      // marketplace search result address
    DownloadDistribution = 4 // distribution platform result pages
};

// List-driven kinds (`NewDownType`), used when `isNewDown` is set.
enum NewDownType : int {
    NewDownNone = -1,
    NewDownUserName = 0,
    NewDownShopUrl = 1,
    NewDownCatUrl = 2,
    NewDownItemUrl = 3,
    NewDownSearch = 4
};

using Download::KeywordBlackList;
using Download::KeywordType;
using Download::KeywordWhiteList;

// Taobao's part of a run; the shared options come from the base.
struct DownloadOptions : Download::CommonOptions {
    // What to download.
    int DownloadType = DownloadShop;
    bool isNewDown = false;
    int NewDownType = NewDownNone;
    QString ShopURL;        // kind 0 shop address; kinds 1/2 the category address
    QString CatURL;         // kinds 1, 3, 4 (trimmed for 3 and 4)
    QString URList;         // kind 5: one entry a line
    bool DownloadByWW = false;
    QString WW;             // seller name (kind 0 by seller name)
    int PageNum_Start = 1;  // 1 .. 999999
    bool SplitSave = true;

    // How to download (dialog defaults).
    bool OrgPrice = false;
    bool OnlyFreeShipping = false;
    bool AutoDelRecommend = true;
    bool DownCustomArea = false;
    bool DownloadWirelessDesc = true;
    bool AutoResizeMainPic = false;
    bool DownloadSellPro = true;

    // Set by the dialog (or the CLI) from the browser and the program folder.
    QString LoginURL;     // one-time login address; never logged in clear
    QString TBCookie;
    QString CatCookie;
    QString ItemCookie;
    QString EncodeName;   // "utf-8", "utf8", "gbk" or empty
};

// What the run got done (a snapshot of its tally), and where the list line is.
struct RunCounters {
    int FCurIndex = 0;
    int FDownloadCount = 0;
    int FFailCount = 0;
    int lineCount = 0;          // items saved since the current list line started
    bool lineLimitReached = false;
    int failedPictures = 0;     // picture files that could not be stored (known when the run ends)
};

// The shop row being filled and its folders.
struct RunShop {
    QString ShopID;        // "yyyymmddhhmmsszzz"
    QString ShopName;
    QString ShopURL;
    QString DataPath;      // data/<ShopID>/, created, trailing '/'
    QString LogPath;       // Log/<ShopID>/, created, trailing '/'
    bool ItemPicSep = false;
};

// What fetching an item and the pages it leads to needs from the running job:
// its clients, fetch rules, Stop and log. Used only on the job's thread.
struct FetchContext {
    DownloadOptions options;

    Web::HttpClient *http = nullptr;      // thread client (list, shop, search pages)
    Web::HttpClient *itemHttp = nullptr;  // item client
    Web::Browser *browser = nullptr;      // hand-over target; may be null
    const std::atomic_bool *abortFlag = nullptr; // the job's Stop, for clients made per request
    Web::PageFetch *fetch = nullptr;      // the job's fetch rules (cookies, charset,
                                          // hand-over, SavePageLog); state().ShopID
                                          // follows the shop being filled

    std::function<void(const QString &)> log;  // one log line
    std::function<bool()> stopRequested;       // `StopThr`

    bool stopped() const { return stopRequested && stopRequested(); }
    void say(const QString &line) const { if (log) log(line); }
};

// Everything the item download needs from the running job. Owned by the job and
// used only on the job's thread (the picture pool copies what it needs).
struct RunContext : FetchContext {
    RunShop shop;
    RunCounters counters;

    std::function<void()> requestStop;         // sets `StopThr` (total limit)
    Download::RunTally *tally = nullptr;       // the run's counts and failed list; may be null

    QStringList ItemIDList;    // ids seen/saved in this run
    QStringList ItemPicList;   // first-picture addresses of this run
    QString FSaveItemMsg;      // reason of the last failed save
    QString FItemName;         // title of the current item, for log lines

    // Starts one picture download through the run's spawner (kind 1 item
    // picture, 2 SKU picture); applies DoNotDownPic/DoNotDownSKU/DoNotDownSKUPic
    // and the size/mirror/MD5 options. Every path gets the address's bytes
    // (one fetch); paths must come from SafePath.
    std::function<void(int kind, const QStringList &paths, int index, const QString &url)> startPicture;
};

} // namespace Taobao
