#pragma once
// Picture downloads of every downloader: one `TDownloadPic` per picture kept,
// run on the program's picture pool; they may outlive the job that started them.
#include "app/PicturePool.h"
#include "pictures/PictureOps.h"
#include "web/FetchRules.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace Download {

// One picture: fetch `PicUrl`, store the bytes at `SavePath`, then optionally
// re-encode, shrink or mirror the stored file. A file appears under its final
// name only whole: it is written and finished under a temporary name in the
// same folder, then renamed. Each failed file gets its own entry in
// "Log/ItemPicErrList.ini".
struct TDownloadPic {
    QString PicUrl;
    QString SavePath;          // full path; build it with SafePath
    QStringList CopyPaths;     // more files for the same address (one fetch, each file finished alike)
    QString Referer;
    int PicIndex = 0;          // 0 main picture, 1.. gallery, 0 SKU pictures
    bool ChangeMD5 = false;
    bool AutoChangeImgSize = false;
    int NewImgWidth = 0;
    bool ImgHorizontal = false;
    bool UseSSL = true;        // off: "https://" is fetched as "http://"
    App::PicturePool::StopFlag Stop; // the job's stop flag: a fetch under way ends at once
    // Called once per path when it is done: true when the file is in place.
    std::function<void(const QString &path, bool stored)> Landed;

    // Runs the whole download on the calling thread. Returns true when the
    // bytes were written to every path (post-processing failures leave a file
    // as fetched).
    bool Execute() const;
    // As a pool task.
    void operator()() const { Execute(); }

private:
    bool store(const QString &path, const QByteArray &bytes) const;
};

// Delays around a picture's file steps; the defaults are the program's.
// Tests shorten them.
struct PictureDelays {
    int blankMs = 1000;      // blank address or path
    int stepMs = 100;        // before each post-processing step
    int mirrorRetry1Ms = 800;
    int mirrorRetry2Ms = 1000;
};
PictureDelays &pictureDelays();
// How a picture is fetched: its tries, the pause before the retry and the
// bound on pictures under way (Web::FetchRules::picture() unless a test
// shortened it).
Web::FetchRules &pictureRules();

// Records the last picture error: section "ERROR", key "lastMsg" of
// Log/ItemPicErrList.ini, one whole entry per write, writes serialised.
void writePictureError(const QString &message);
// One entry per failed picture file in section "PICTURES" of the same file:
// the key is the file's path, the value the time, address and reason.
void writeFailedPicture(const QString &path, const QString &url, const QString &reason);

// Removes the temporary pictures (".NAME.XXXXXX") a killed run left in a shop
// folder and its item folders, except those this process is writing now.
// Returns how many went.
int sweepLeftoverPictures(const QString &shopFolder);

// Shrinks, mirrors and re-encodes stored files: the shared picture operations.
using Pictures::mirrorJpegFile;
using Pictures::reencodeJpegFile;
using Pictures::shrinkJpegFile;

} // namespace Download
