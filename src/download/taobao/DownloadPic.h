#pragma once
// Picture downloads: one `TDownloadPic` per picture a downloader keeps, run on a
// bounded pool that outlives the job that started them.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace Taobao {

struct DownloadOptions;

// One picture: fetch `PicUrl`, store the bytes at `SavePath`, then optionally
// re-encode, shrink or mirror the stored file. Failures go to the error log
// ("Log/ItemPicErrList.ini") only.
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

    // Runs the whole download on the calling thread. Returns true when the
    // bytes were written to every path (post-processing failures leave a file
    // as fetched).
    bool Execute() const;

private:
    bool store(const QString &path, const QByteArray &bytes) const;
};

// Delays inside a picture download; the defaults are the program's.
// Tests shorten them.
struct PictureDelays {
    int blankMs = 1000;      // blank address or path
    int retryMs = 2000;      // before the one retry
    int stepMs = 100;        // before each post-processing step
    int mirrorRetry1Ms = 800;
    int mirrorRetry2Ms = 1000;
};
PictureDelays &pictureDelays();

// Records the last picture error: section "ERROR", key "lastMsg" of
// Log/ItemPicErrList.ini, one whole entry per write, writes serialised.
void writePictureError(const QString &message);

// Shrinks, mirrors and re-encodes stored files (used by TDownloadPic; public so
// other picture steps can reuse the exact rules).
bool shrinkJpegFile(const QString &path, int maxWidth);
bool mirrorJpegFile(const QString &path);
bool reencodeJpegFile(const QString &path);

// The spawner's bound: a caller that finds more than `high` pictures in flight
// waits (20 ms steps) until `low` or fewer remain. Pictures run on a small
// fixed set of worker threads; "in flight" counts queued and running ones.
class PicturePool final {
public:
    static PicturePool &instance();

    static constexpr int kHigh = 60;
    static constexpr int kLow = 20;

    // Starts one picture. Blocks while the pool is over its bound; `log`
    // receives the one-time wait notice.
    void start(const TDownloadPic &pic, const std::function<void(const QString &)> &log = {});

    int running() const { return m_inFlight.load(); }
    // Waits until no picture is in flight; false on time-out (msecs < 0: forever).
    bool waitForIdle(int msecs = -1);
    // Worker threads doing the fetches (default four per core, 4 to 60).
    void setWorkerCount(int n);
    int workerCount() const;

private:
    PicturePool();
    ~PicturePool();
    Q_DISABLE_COPY_MOVE(PicturePool)

    std::unique_ptr<QThreadPool> m_pool;
    std::atomic<int> m_inFlight{0};
    QMutex m_mutex;
    QWaitCondition m_changed;
};

// The Taobao job's spawner: applies the run's picture options and kinds
// (1 item picture, 2 SKU picture) and starts the picture on the pool. Several
// paths name files that all get this one address's bytes.
void spawnPicture(const DownloadOptions &options, int kind, const QStringList &paths, int index,
                  const QString &url, const std::function<void(const QString &)> &log);
inline void spawnPicture(const DownloadOptions &options, int kind, const QString &path, int index,
                         const QString &url, const std::function<void(const QString &)> &log)
{
    spawnPicture(options, kind, QStringList{path}, index, url, log);
}

} // namespace Taobao
