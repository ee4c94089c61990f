#pragma once
// `TFmMoltrano` ("下载宝贝--复制淘宝/天猫商品"): collects what to download and
// how, starts `TReadShop`, shows its log and lends it the embedded browser.
// A thin shell: the run itself lives in TReadShop and runs the same under
// karvelo-cli; the job panel shows its log and handles Stop and closing.
// Split by concern: FmMoltrano.cpp (the window and the run),
// FmMoltranoInputs.cpp (the controls), FmMoltranoOptions.cpp (controls to options).
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QWebEngineView;

namespace App {
class JobPanel;
}
namespace Web {
class BrowserProxy;
class EngineBrowser;
}

namespace Taobao {

struct DownloadOptions;
class TReadShop;
class WangwangAccounts;

class TFmMoltrano final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmMoltrano)

public:
    explicit TFmMoltrano(QWidget *parent = nullptr);
    ~TFmMoltrano() override;

    // True once a job was started: the main window reloads after the dialog.
    bool hasDownloaded() const { return m_downloaded; }
    bool isRunning() const;
    // Waits for the running job (tests); false on time-out.
    bool waitForJob(int msecs);
    QString logText() const;

    // Handlers (public so that tests drive them like clicks).
    void btnDownClick();
    void btnPauseClick();
    void btnStopClick();
    void btnCloseClick();
    void btnCopyLogClick();
    void btnRejectKeywordsClick();
    void tmrWWListTimer();
    void Log(const QString &text);
    void updateKeywordCaption();
    void showClassicTabs(bool show);

    // The options the controls describe (numeric fields normalised in place).
    DownloadOptions collectOptions();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    // Tabs of the job kinds (input tab set) and the main pages.
    QTabWidget *rtsInput = nullptr;
    QWidget *rtsShop = nullptr, *rtsCate = nullptr, *rtsItemList = nullptr, *rtsBySTB = nullptr,
            *rtsDownloadByFX = nullptr, *rtsDown = nullptr, *rtsOther = nullptr, *rtsShowOldDT = nullptr;
    QTabWidget *rtsMain = nullptr;
    QWidget *tsSettings = nullptr, *tsDownLog = nullptr, *rtsWeb = nullptr;

    // Inputs.
    QRadioButton *rbDownloadByURL = nullptr, *rbDownloadByWW = nullptr;
    QLineEdit *edtURL = nullptr, *edtWW = nullptr, *edtPageNum_Start = nullptr;
    QLineEdit *edtCatURL = nullptr, *edtShopName = nullptr;
    QPlainTextEdit *mmoURLList = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtSTBURL = nullptr, *edtSTBName = nullptr, *edtFXURL = nullptr, *edtFXName = nullptr;
    QRadioButton *rbDTUserName = nullptr, *rbDTShopURL = nullptr, *rbDTCatURL = nullptr, *rbDTItemURL = nullptr,
                 *rbDTSearch = nullptr, *rbDTOther = nullptr;
    QLabel *lblURList = nullptr;
    QPlainTextEdit *mmoURList = nullptr;
    QCheckBox *chkSplitSave = nullptr;

    // Options.
    QLineEdit *edtSpeedTime = nullptr, *edtDItemCount = nullptr, *edtSKUCustomValueLen = nullptr;
    QLineEdit *edtWorkers = nullptr, *edtHostLimit = nullptr, *edtHostSpacing = nullptr;
    QComboBox *cbbQuantityLimitType = nullptr;
    QCheckBox *chkOnlyTitleAndURL = nullptr, *chkNoRepeat = nullptr, *chkfilterTitle = nullptr,
              *chkFilterPrice = nullptr, *chkFilterFirstImg = nullptr, *chkDownloadRepeatItem = nullptr,
              *chkOrgPrice = nullptr, *chkOnlyFreeShipping = nullptr, *chkWebRetry = nullptr, *chkWWList = nullptr,
              *chkDescAddTitle = nullptr, *chkAutoDelRecommend = nullptr, *chkDownCustomArea = nullptr,
              *chkDownloadWirelessDesc = nullptr, *chkOnePic = nullptr, *chkItemPicSep = nullptr,
              *chkChangePicMD5 = nullptr, *chkAutoChangeSize = nullptr, *chkHorImg = nullptr,
              *chkNoSKUItem = nullptr, *chkDoNotDownPic = nullptr, *chkDoNotDownSKU = nullptr,
              *chkNoSKUPic = nullptr, *chkSetSkuQuantity = nullptr, *chkResizeMainPic = nullptr,
              *chkDebugWB = nullptr;
    QLineEdit *edtNewWidth = nullptr, *edtSkuQuantity = nullptr;
    QComboBox *cbbWWName = nullptr;
    QPushButton *btnRejectKeywords = nullptr, *btnRefreshWW = nullptr;

    // Buttons, status and the job panel with the log.
    QPushButton *btnDown = nullptr, *btnPause = nullptr, *btnStop = nullptr, *btnClose = nullptr,
                *btnCopyLog = nullptr, *btnMinimize = nullptr, *btnChooseURL = nullptr;
    App::JobPanel *m_panel = nullptr;
    QLabel *lblStatus = nullptr;
    // Beside the log: how far the run is.
    QProgressBar *pbDown = nullptr;
    QLabel *lblCounters = nullptr;
    void updateProgress();

    // Browser tab.
    QLineEdit *edtWebURL = nullptr;
    QPlainTextEdit *mmoWebLog = nullptr;

    void nameControls();
    QWidget *buildShopTab();
    QWidget *buildCateTab();
    QWidget *buildItemListTab();
    QWidget *buildSearchTab();
    QWidget *buildFxTab();
    QWidget *buildListTab();
    QWidget *buildOptions();
    QWidget *buildBrowserTab();
    void wireDependencies();
    void updateDependentControls();
    void onListKindChanged();
    void jobEnded();
    void setIdle(bool idle);
    void saveLogOnClose();
    void webLog(const QString &text);
    WangwangAccounts *accounts();
    void loginUrlRead(const QString &account, const QString &url);
    void startRun(DownloadOptions o);
    // The last download kind and its address, kept in qzConfig.ini.
    void saveLastInputs();
    void restoreLastInputs();

    std::unique_ptr<Web::EngineBrowser> m_engine;
    std::unique_ptr<WangwangAccounts> m_accounts;   // hidden `wbWWList`
    std::shared_ptr<Web::BrowserProxy> m_proxy;
    QWebEngineView *wb = nullptr;
    QTimer *tmrWWList = nullptr;
    QTimer *tmrProgress = nullptr;
    bool m_downloaded = false;
    bool m_classicShown = false;
    bool m_readingAccounts = false;
    std::unique_ptr<DownloadOptions> m_awaitingLogin;   // a run waiting for the login address
};

} // namespace Taobao
