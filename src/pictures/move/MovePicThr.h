#pragma once
// `TMovePicThr`: moves the pictures of the checked items' descriptions (and
// mobile descriptions) to local files, the user's picture space, or the
// current picture CDN, and rewrites the links. Runs the same under TFmMovePic
// and `karvelo-cli move-pictures`.
#include "app/Job.h"
#include "pictures/Watermark.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "web/FetchRules.h"
#include "web/HttpClient.h"

namespace Pictures {

struct MovePicOptions {
    int MoveType = 0;                   // 0 local folder, 1 picture space, 2 links to the current CDN
    QString SavePath;                   // root of the local copies
    QString UserName;                   // mode 1 account
    QString loginurl;                   // mode 1 captured quick-login address (never logged)
    bool OnlyMoveTBPic = false;
    bool AutoDelFailImg = true;
    bool MoveWapDesc = true;
    bool AddSY = false;
    WatermarkSettings watermark;        // SYText, ItemTitle, font, transparency, position
    bool ChangePICMD5 = false;
    bool ImgHorizontal = false;
    bool AutoChangeImgSize = false;
    int NewImgWidth = 800;
    bool AutoChangeWirelessImgSize = true;
    int NewWirelessImgWidth = 600;
};

// One entry of the item list as the window shows it.
struct MoveEntry {
    qint64 id = 0;
    bool checked = true;
};

// The waits of a run; tests shorten them.
struct MoveDelays {
    int beforeFetchMs = Web::FetchRules::movedPicture().pauseMs;   // before each try of a picture
    int afterPictureMs = 50;
    int beforeUploadMs = 500;
    int beforeListMs = 200;
    int endMs = 500;
};

class FetchAhead;

class TMovePicThr final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMovePicThr)

public:
    enum class Result { Success, NotFound, DownloadFailed, SaveFailed, OtherFailed };
    enum class Outcome { NoPictures, Complete, Partial, Failed };

    explicit TMovePicThr(QObject *parent = nullptr);
    ~TMovePicThr() override;

    void setOptions(const MovePicOptions &options) { m_options = options; }
    const MovePicOptions &options() const { return m_options; }
    void setShopID(const QString &shopId) { m_shopId = shopId; }
    void setEntries(const QList<MoveEntry> &entries) { m_entries = entries; }
    void setDelays(const MoveDelays &delays) { m_delays = delays; }
    // Folders a local picture may be uploaded from in mode 1 (the data and
    // save folders); others are refused.
    void setUploadRoots(const QStringList &roots) { m_uploadRoots = roots; }

    // After the run.
    int itemsDone() const { return m_itemsDone; }
    int partialCount() const { return m_partial; }
    int failedCount() const { return m_failed; }
    bool wasStopped() const { return m_stopped; }
    bool loginFailed() const { return m_loginFailed; }
    // Why the save folder cannot take pictures (the run then did nothing).
    QString folderProblem() const { return m_folderProblem; }
    // Failed pictures whose addresses are still in the descriptions: a
    // second run can fetch them again.
    int retryableCount() const { return m_retryable; }
    QString progressText() const;

    // The item outcome from its picture results in order.
    static Outcome outcomeOf(const QList<Result> &results);

protected:
    void run() override;

private:
    struct Moved {
        Result result = Result::Success;
        QString newAddress;
        QString message;
    };
    enum class Kind { Description, Mobile };
    bool login();
    void moveItem(int n, qint64 id);
    Outcome processDescription(int n, QString &text, bool *changed);
    // Logs how one description part ("描述", "无线详情") came through; true when it failed.
    bool logOutcome(int n, Outcome outcome, const QString &part);
    Outcome processMobile(int n, QString &text, bool *changed);
    Moved movePicture(Kind kind, int k, const QString &address);
    Moved download(Kind kind, int k, const QString &address);
    Moved finish(Kind kind, const QString &path, const QByteArray &bytes);
    Moved upload(const QString &localPath);
    bool sleep(int ms);
    bool isOwnSpace(const QString &address) const;
    // Whether the loop will fetch this address (the same tests, in the same order).
    bool willFetch(Kind kind, const QString &address) const;
    // One picture through the fetch chain under the moved-picture rules.
    Web::HttpResult fetch(const QString &fetchAddress, const QString &referer) const;
    // The fetches of one description, a few ahead of its loop (FetchAhead).
    void planFetches(Kind kind, const QStringList &addresses);
    // Counts the failed pictures whose addresses `text` still holds.
    void countRetryable(const QStringList &failed, const QString &text);

    MovePicOptions m_options;
    QString m_shopId;
    QList<MoveEntry> m_entries;
    MoveDelays m_delays;
    QStringList m_uploadRoots;
    std::unique_ptr<Web::HttpClient> m_http;   // login and picture-space calls

    // Run state.
    QString CUserID;
    QString CpicPath;
    QString m_referer;
    QString m_title;
    QHash<QString, QString> CPicList;          // description picture -> new address
    QHash<QString, QString> CWireLessPicList;  // mobile picture -> new address
    QString ClastURL;
    Web::FetchRules m_rules = Web::FetchRules::movedPicture();
    std::unique_ptr<FetchAhead> m_ahead;
    int m_rows = 0;
    int m_itemsDone = 0;
    int m_partial = 0;
    int m_failed = 0;
    bool m_stopped = false;
    bool m_loginFailed = false;
    QString m_folderProblem;
    int m_retryable = 0;
    std::atomic<int> m_current{0};
};

// What the seller is told when the save folder cannot take pictures.
QString folderProblemMessage(const QString &folder, const QString &reason);

// "yyyy-MM-dd hh:mm:ss  text", a job line as the dialog and the command show it.
QString moveLogLine(const QString &text);

} // namespace Pictures
