/*
 * Decides from the run's options whether a picture of a given kind is downloaded, checks its
 * target paths against the data folder, and hands one job for the picture to the shared pool. The
 * first accepted path is where the file is saved and any later accepted paths are copies of the
 * same bytes. Each refused path is logged and reported to `landed` as not stored before the job
 * starts.
 */
#include "DownloadPic.h"

#include "DownloadOptions.h"
#include "SafePath.h"

namespace Taobao {

bool downloadsPictures(const DownloadOptions &options, int kind)
{
    // DoNotDownPic turns off every kind; kind 2 is also turned off by either of the two SKU
    // options.
    return !options.DoNotDownPic && !(kind == 2 && (options.DoNotDownSKU || options.DoNotDownSKUPic));
}

void spawnPicture(const DownloadOptions &options, int kind, const QStringList &paths, int index, const QString &url,
                  const std::function<void(const QString &)> &log, const App::PicturePool::StopFlag &stop,
                  const std::function<void(const QString &path, bool stored)> &landed)
{
    if (!downloadsPictures(options, kind) || paths.isEmpty())
        return;
    PicturePool &pool = PicturePool::instance();
    // Paths come from SafePath; anything else that would land outside the data
    // folder is refused rather than written.
    QStringList inside;
    for (const QString &path : paths) {
        // An empty DataPath accepts every path unchecked.
        if (options.DataPath.isEmpty() || isInside(options.DataPath, path))
            inside << path;
        else {
            if (log)
                log(QStringLiteral("创建图片线程失败(%1)：").arg(pool.running()) + QStringLiteral("invalid path ") + path);
            if (landed)
                landed(path, false);
        }
    }
    if (inside.isEmpty())
        return;
    TDownloadPic pic;
    // Order matters: the first path inside the data folder becomes the save path and the rest stay
    // as copies.
    pic.SavePath = inside.takeFirst();
    pic.CopyPaths = inside;
    pic.PicUrl = url;
    pic.PicIndex = index;
    pic.ChangeMD5 = options.ChangePICMD5;
    pic.AutoChangeImgSize = options.AutoChangeImgSize;
    pic.ImgHorizontal = options.ImgHorizontal;
    pic.NewImgWidth = options.NewImgWidth;
    pic.Stop = stop;
    pic.Landed = landed;
    const Web::FetchRules &rules = pictureRules();
    // The busy pair from the picture fetch rules goes to the pool together with this job.
    pool.start(pic, log, stop, {rules.busyHigh, rules.busyLow});
}

} // namespace Taobao
