#pragma once
// `TFmDownloadProp_2` ("下载宝贝属性"): the target marketplace, the account
// and "强制下载" of the publish-page property download, and its log. A thin
// shell over TDownloadProp_2, which runs the same under
// `karvelo-cli publish-props`.
#include "app/Records.h"
#include "props/CategoryLoop.h"
#include "props/PublishLogin.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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

class TFmDownloadProp_2 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmDownloadProp_2)

public:
    // The result when the user chose the category property set download instead.
    static constexpr int Ignore = 2;

    TFmDownloadProp_2(const App::TShop &shop, const QList<LoopEntry> &entries, QWidget *parent = nullptr);
    ~TFmDownloadProp_2() override;

    bool hasStarted() const { return m_started; }
    // Closed by "使用API接口下载…" or the Taobao target without the old interface.
    bool wantsPropertySet() const { return m_ignore; }
    bool isRunning() const;
    bool waitForJob(int msecs);   // tests
    QString logText() const;
    // The login page's values as last read (after every run).
    const LoginPageValues &loginPageValues() const { return m_loginPage; }

    // Handlers (public so that tests drive them like clicks).
    void btnDownloadClick();
    void btnUseOldInterfaceClick();
    void btnRefreshListClick();
    void Log(const QString &text);

signals:
    void loginPageReloaded();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    int target() const;   // -1 none, 0 Taobao, 1 Alibaba, 2 PaiPai
    void targetChanged();
    void start(bool oldInterface);
    void tmrEmptyListTimer();
    Web::AccountList *accountList();
    void accountsRead(const QStringList &entries, const QStringList &logLines);
    void loginAddressRead(const QString &account, const QString &url);
    void startJob(const QString &login);
    void jobEnded();
    void reloadLoginPage();

    QRadioButton *rbTaobao = nullptr, *rbAlibaba = nullptr, *rbPaiPai = nullptr;   // rgProType
    QPushButton *btnDownload = nullptr, *btnUseOldInterfaceDownTBProp = nullptr, *btnUseAPIDownloadTBProp = nullptr;
    QComboBox *cbbWWName = nullptr;
    QPushButton *btnRefreshList = nullptr;
    QLabel *lbl5 = nullptr;
    QLineEdit *edtUserName = nullptr, *edtPsd = nullptr;   // hidden: the password login's account
    QCheckBox *chkDownAll = nullptr;
    QPushButton *btnSTOP = nullptr, *btnMinimize = nullptr, *btnCLose = nullptr;
    App::JobPanel *m_panel = nullptr;   // mmoLog
    QTimer *tmrEmptyList = nullptr;

    App::TShop m_shop;
    QList<LoopEntry> m_entries;
    std::unique_ptr<Web::AccountList> m_accounts;
    LoginPageValues m_loginPage;
    bool m_awaitingLogin = false;
    bool m_started = false;
    bool m_ignore = false;
    bool m_shown = false;
};

} // namespace Props
