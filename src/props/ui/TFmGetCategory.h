#pragma once
// `TFmGetCategory` ("匹配分类"): the account and the "强制全部更新" choice of
// the category matching, and its log. A thin shell over TGetCategory, which
// runs the same under `karvelo-cli match-categories`.
#include "app/Records.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace App {
class JobPanel;
}
namespace Web {
class AccountList;
}

namespace Props {

class TFmGetCategory final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmGetCategory)

public:
    explicit TFmGetCategory(const App::TShop &shop, QWidget *parent = nullptr);
    ~TFmGetCategory() override;

    bool hasStarted() const { return m_started; }
    bool isRunning() const;
    bool waitForJob(int msecs);   // tests
    QString logText() const;

    // Handlers (public so that tests drive them like clicks).
    void btnDownloadClick();
    void btnRefreshListClick();
    void Log(const QString &text);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    Web::AccountList *accountList();
    void accountsRead(const QStringList &entries, const QStringList &logLines);
    void loginAddressRead(const QString &account, const QString &url);
    void startJob(const QString &login);

    QComboBox *cbbWWName = nullptr;
    QPushButton *btnRefreshList = nullptr, *btnDownChromeWWList = nullptr;
    QLineEdit *edtUserName = nullptr, *edtPsd = nullptr;   // hidden: the password login's account
    QCheckBox *chkUpdateAll = nullptr;
    QPushButton *btnDownload = nullptr, *btnSTOP = nullptr, *btnMinimize = nullptr, *btnCLose = nullptr;
    App::JobPanel *m_panel = nullptr;   // mmoLog

    App::TShop m_shop;
    std::unique_ptr<Web::AccountList> m_accounts;
    bool m_awaitingLogin = false;
    bool m_started = false;
    bool m_shown = false;
};

} // namespace Props
