#pragma once
// The Taobao job's picture starts: its options decide which pictures go to
// the shared picture download (download/PictureDownload.h).
#include "app/PicturePool.h"
#include "download/PictureDownload.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace Taobao {

struct DownloadOptions;

// The shared picture download under the names the Taobao job has always used.
using Download::mirrorJpegFile;
using Download::PictureDelays;
using Download::pictureDelays;
using Download::pictureRules;
using Download::reencodeJpegFile;
using Download::shrinkJpegFile;
using Download::sweepLeftoverPictures;
using Download::TDownloadPic;
using Download::writeFailedPicture;
using Download::writePictureError;

// The pool the pictures run on is the program's (App::PicturePool).
using PicturePool = App::PicturePool;

// The Taobao job's spawner: applies the run's picture options and kinds
// (1 item picture, 2 SKU picture) and starts the picture on the pool. Several
// paths name files that all get this one address's bytes.
// Whether the run's options download pictures of this kind at all.
bool downloadsPictures(const DownloadOptions &options, int kind);

// `stop`: the job's flag; its queued pictures are dropped and running ones abort on Stop.
// `landed` hears of each file (see TDownloadPic::Landed).
void spawnPicture(const DownloadOptions &options, int kind, const QStringList &paths, int index,
                  const QString &url, const std::function<void(const QString &)> &log,
                  const App::PicturePool::StopFlag &stop = {},
                  const std::function<void(const QString &path, bool stored)> &landed = {});
inline void spawnPicture(const DownloadOptions &options, int kind, const QString &path, int index,
                         const QString &url, const std::function<void(const QString &)> &log,
                         const App::PicturePool::StopFlag &stop = {})
{
    spawnPicture(options, kind, QStringList{path}, index, url, log, stop);
}

} // namespace Taobao
