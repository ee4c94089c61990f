#pragma once
// `TFmDownItem`: the download dialog of the other marketplaces, one tab each
// (every registered marketplace that asks for one, and the platforms still to
// come), and the "网页" tab with the embedded browser the job borrows for
// restricted pages. A thin shell: the
// run is the marketplace's job from the registry and runs the same under
// karvelo-cli.
#include "BrowserJob.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QButtonGroup;
class QTabWidget;
class QWebEngineView;

namespace App {
class JobPanel;
}
namespace Web {
class BrowserProxy;
class EngineBrowser;
}

namespace Download {

struct DownItemOptions;

class TFmDownItem final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmDownItem)

public:
    // What one marketplace tab shows.
    struct MarketTab;

    // `DType`: the tab shown first (1 1688, 2 PaiPai, 3 Alibaba English, 4 JD).
    explicit TFmDownItem(int DType, QWidget *parent = nullptr);
    ~TFmDownItem() override;

    // True once a run was started: the main window reloads after the dialog.
    bool hasDownloaded() const { return m_downloaded; }
    bool isRunning() const;
    // Waits for the running job (tests); false on time-out.
    bool waitForJob(int msecs);
    QString logText() const;

    // One line of the log memo ("MM-dd hh:mm:ss" + two spaces + text); the
    // memo starts afresh at 4000 lines.
    void Log(const QString &text);
    static constexpr int kMaxLogLines = 4000;

    // The options the active tab and the option controls describe.
    DownItemOptions collectOptions() const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    QWidget *buildMarketTab(const MarketTab &page);
    QWidget *buildBrowserTab();
    QWidget *buildOptions();
    void btnDownClick();
    // "继续上次未完成的下载": the newest unfinished run of the tab's marketplace.
    void btnResumeClick();
    // Starts the job `make` gives for a fresh browser proxy; nothing when it gives none.
    void startJob(const MakeBrowserJob &make);
    void btnPauseClick();
    void jobEnded();
    void setIdle(bool idle);
    void updateKindControls();
    int activeShopType() const;

    QTabWidget *m_tabs = nullptr;
    QWidget *m_browserTab = nullptr;
    App::JobPanel *m_panel = nullptr;
    QPushButton *m_down = nullptr, *m_pause = nullptr, *m_resume = nullptr;
    QCheckBox *m_onlyTitle = nullptr;
    QLineEdit *m_itemCount = nullptr;

    std::unique_ptr<Web::EngineBrowser> m_engine;
    std::shared_ptr<Web::BrowserProxy> m_proxy;
    QWebEngineView *m_view = nullptr;
    bool m_downloaded = false;
    bool m_shown = false;
};

} // namespace Download
