#pragma once
// `TFmDown51mytime` ("下载51mytime"): one category address, the items read
// at once, "下载", "停止", "关闭" and the log. A thin shell over the 51mytime
// job, which runs the same under `karvelo-cli download --market 51mytime`.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace App {
class JobPanel;
}
namespace Download {
class WorkerFields;
}

namespace MyTime {

class TFmDown51mytime final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmDown51mytime)

public:
    explicit TFmDown51mytime(QWidget *parent = nullptr);
    ~TFmDown51mytime() override;

    // True once a run was started: the main window reloads its lists.
    bool hasDownloaded() const { return m_downloaded; }
    bool isRunning() const;
    QString logText() const;
    // Tests: lets the run end (false on time-out).
    bool waitForJob(int msecs);

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void btnDownClick();
    // "继续上次未完成的下载": the newest unfinished 51mytime run goes on.
    void btnResumeClick();

    QLineEdit *m_edtCatURL = nullptr;
    Download::WorkerFields *m_workers = nullptr;
    QPushButton *m_btnDown = nullptr;
    QPushButton *m_btnClose = nullptr;
    App::JobPanel *m_panel = nullptr;
    bool m_downloaded = false;
};

} // namespace MyTime
