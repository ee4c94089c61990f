#pragma once
// `TFmCustomDownload_amazon2014` ("下载 " + the site's host): the Amazon
// download of the US or the Japanese site. Page "下载": the job kind, the
// address list, the run's options (the US site's with the products read at
// once), "下载", "停止", "关闭" and the log; page
// "网页": the browser where the seller logs in ("打开AMAZON") and through which
// the job reads list pages when asked to ("使用登录方式下载") and the Japanese
// site's products. A thin shell over the Amazon job, which runs the same under
// `karvelo-cli download --market amazon`.
#include "download/sites/amazon/Pages.h"
#include "download/ui/BrowserJob.h"

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWebEngineView;

namespace App {
class Job;
class JobPanel;
}
namespace Download {
struct DownItemOptions;
class WorkerFields;
}
namespace Web {
class Browser;
class BrowserProxy;
class EngineBrowser;
}

namespace Amazon {

class TFmCustomDownload_amazon2014 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmCustomDownload_amazon2014)

public:
    explicit TFmCustomDownload_amazon2014(Site site, QWidget *parent = nullptr);
    ~TFmCustomDownload_amazon2014() override;

    Site site() const { return m_site; }
    // True once a run was started: the main window reloads its lists.
    bool hasDownloaded() const { return m_downloaded; }
    bool isRunning() const;
    QString logText() const;
    // Tests: lets the run end (false on time-out).
    bool waitForJob(int msecs);
    // The run the controls describe.
    Download::DownItemOptions collectOptions() const;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    QWidget *buildDownloadPage();
    QWidget *buildWebPage();
    void btnDownloadClick();
    // "继续上次未完成的下载": the newest unfinished run of this site goes on.
    void btnResumeClick();
    // Starts the job `make` gives for a fresh browser hand-over; nothing when it gives none.
    void startJob(const Download::MakeBrowserJob &make);
    void Log(const QString &text);

    Site m_site;
    QTabWidget *m_pages = nullptr;
    QButtonGroup *m_rgURLType = nullptr;
    QPlainTextEdit *m_mmoURList = nullptr;
    QCheckBox *m_chkOnlyKindle = nullptr;
    QCheckBox *m_chkDownDesc = nullptr;
    QCheckBox *m_chkLogin = nullptr;
    QCheckBox *m_chkNotrepeat = nullptr;
    QLineEdit *m_edtItemWait = nullptr;
    Download::WorkerFields *m_workers = nullptr;   // the US site's
    QPushButton *m_btnDownload = nullptr;
    App::JobPanel *m_panel = nullptr;

    std::unique_ptr<Web::EngineBrowser> m_engine;
    std::shared_ptr<Web::BrowserProxy> m_proxy;
    QWebEngineView *m_wb = nullptr;
    QLineEdit *m_edtwburl = nullptr;
    QStatusBar *m_status = nullptr;
    bool m_downloaded = false;
};

} // namespace Amazon
