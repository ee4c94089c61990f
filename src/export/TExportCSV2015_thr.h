#pragma once
// The export job: reads the rows to export, builds the Taobao upload package
// line by line, copies each line's pictures into the picture folder, and
// writes the lines as they come into a temporary file that becomes the
// package at the end. Runs under the export dialog (dialog mode) or alone
// after a download (automatic mode), and under `karvelo-cli export`.
#include "app/Job.h"
#include "app/Records.h"
#include "export/PackageOptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

namespace Export {

class TExportCSV2015_thr final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExportCSV2015_thr)

public:
    // One entry of the main window's list: the row and its check mark.
    struct ListEntry {
        qint64 id = 0;
        bool checked = true;
    };
    enum class Outcome { NotRun, Exported, NothingExported, Cancelled, Failed };

    explicit TExportCSV2015_thr(QObject *parent = nullptr);

    // Set before start().
    void setSavePath(const QString &path) { m_savePath = path; }
    void setIMGPath(const QString &dir) { m_imgPath = dir; } // default: beside SavePath
    void setCSVType(int type) { m_csvType = type; }          // 0 Taobao; 1, 2 Alibaba
    void setExportType(int type) { m_exportType = type; }    // 0 dialog mode; 1 automatic
    void setShopID(const QString &shopId) { m_shopId = shopId; } // automatic mode
    void setShop(const App::TShop &shop) { m_shop = shop; }     // dialog mode
    void setEntries(const QList<ListEntry> &entries) { m_entries = entries; } // dialog mode
    void setExportEncode(int code) { m_exportEncode = code; }  // 0 Unicode, 1 ANSI, 2 Big5
    void setOptions(const PackageOptions &options) { m_options = options; } // dialog mode
    void setTBSellPromiss(bool on) { m_sellPromise = on; }
    void setTBNewPrepay(bool on) { m_newPrepay = on; }
    void setLoginId(const QString &id) { m_loginId = id; } // the Alibaba header's login id

    QString SavePath() const { return m_savePath; }
    int OKCount() const { return m_okCount.load(); }
    Outcome outcome() const { return m_outcome.load(); }
    int pictureFailures() const { return m_pictureFailures; }
    QString errorText() const { return m_error; }

    // "正在导出" + (n + 1) + "第个宝贝..." for list entry n.
    static QString progressText(qsizetype n);
    // The end-of-export message the user sees: on success the package file,
    // how many of how many listed items, and the picture folder.
    QString summaryText() const;
    // The package's picture folder (IMGPath, else the one beside SavePath).
    QString pictureFolder() const;

protected:
    void run() override;

private:
    void exportTaobao();
    void say(const QString &text); // progress lines; silent in automatic mode
    void fail(const QString &error);
    void discardPictures();

    QString m_savePath;
    QString m_imgPath;
    int m_csvType = 0;
    int m_exportType = 0;
    QString m_shopId;
    App::TShop m_shop;
    QList<ListEntry> m_entries;
    int m_exportEncode = 1;
    PackageOptions m_options;
    bool m_sellPromise = false;
    bool m_newPrepay = true;
    QString m_loginId;

    std::atomic_int m_okCount{0};
    std::atomic_int m_listed{0};   // list entries, checked or not
    std::atomic<Outcome> m_outcome{Outcome::NotRun};
    int m_pictureFailures = 0;
    QStringList m_failedPictures;   // their source files
    QString m_error;
    QStringList m_createdPictures; // this run's new files, removed again on cancel
};

} // namespace Export
