#pragma once
// `TFmDownloadProp_2013` ("下载淘宝宝贝属性"): route and options of the
// category property set download, its log and progress. A thin shell over
// TDownloadPropThr_2013, which runs the same under `karvelo-cli props`.
#include "app/Records.h"
#include "props/CategoryLoop.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace App {
class JobPanel;
}
namespace Web {
class AccountList;
}

namespace Props {

class TDownloadPropThr_2013;

class TFmDownloadProp_2013 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmDownloadProp_2013)

public:
    // The shown shop and its item list (list order, check marks, categories).
    TFmDownloadProp_2013(const App::TShop &shop, const QList<LoopEntry> &entries, QWidget *parent = nullptr);
    ~TFmDownloadProp_2013() override;

    // A job was started: the main window re-shows the shop afterwards.
    bool hasStarted() const { return m_started; }
    // The user chose "3.发布商品接口下载": the main window opens the publish-page dialog.
    bool wantsPublishPage() const { return m_wantsPublishPage; }
    bool isRunning() const;
    bool waitForJob(int msecs);   // tests
    QString logText() const;

    // Handlers (public so that tests drive them like clicks).
    void btnDownloadClick();
    void btnSTOPClick();
    void btnRefreshListClick();
    void tmrProgressTimer();
    void Log(const QString &text);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void routeChanged();
    void jobEnded();
    Web::AccountList *accountList();
    void accountsRead(const QStringList &entries, const QStringList &logLines);
    void loginAddressRead(const QString &account, const QString &url);
    void startJob(const QString &login);

    QRadioButton *rbService = nullptr, *rbLogin = nullptr, *rbPublishPage = nullptr;   // rgDType
    QComboBox *cbbWWName = nullptr;
    QPushButton *btnRefreshList = nullptr, *btnDownChromeWWList = nullptr;
    QCheckBox *chkDownAll = nullptr, *chkAutoFill = nullptr;
    QPushButton *btnDownload = nullptr, *btnSTOP = nullptr, *btnMinimize = nullptr, *btnCLose = nullptr;
    App::JobPanel *m_panel = nullptr;   // the log
    QTimer *tmrProgress = nullptr;

    App::TShop m_shop;
    QList<LoopEntry> m_entries;
    std::unique_ptr<Web::AccountList> m_accounts;
    bool m_awaitingLogin = false;   // "开始下载" waits for the account's login address
    bool m_started = false;
    bool m_wantsPublishPage = false;
    bool m_shown = false;
};

// Which property dialog "2、下载宝贝属性" opens.
enum class PropDialogChoice {
    PropertySet,             // TFmDownloadProp_2013
    PublishPage,             // the publish-page dialog
    PublishPageThenPropertySet,   // the publish-page dialog; on "ignore" the property set dialog
};
PropDialogChoice choosePropDialog(bool alibabaPackage, bool has2013File, int shopType2);

} // namespace Props
