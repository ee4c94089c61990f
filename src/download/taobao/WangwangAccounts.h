#pragma once
// The Wangwang accounts logged in on this computer, read from the login
// page's quick-login list in a hidden browser, and the one-time login address
// of one of them. Nothing here waits: the answers come as signals, so the
// dialogs that offer the list stay responsive while the page loads.
#include "web/Accounts.h"

#include <QPointer>
#include <QTimer>
#include <memory>

class QUrl;

namespace Web {
class EngineBrowser;
}

namespace Taobao {

class WangwangAccounts final : public Web::AccountList
{
    Q_OBJECT

public:
    explicit WangwangAccounts(QObject *parent = nullptr);
    ~WangwangAccounts() override;

    // Loads the login page (up to `loadMs`, then up to `htmlMs` for its HTML).
    void read() override;
    // kLocalLoginEntry answers with login.txt's address; an account with
    // its quick-login address, or empty after `loginMs` (the user is told
    // "操作超时,请重新操作."). The address is caught before it is followed,
    // so it stays unused for the run.
    void requestLoginUrl(const QString &account) override;

    void setTimeouts(int loadMs, int htmlMs, int loginMs);

    // The accounts the quick-login page lists.
    static QStringList accountsInPage(const QString &html);
    // What a dialog offers for the accounts found on `html`: them, else the
    // login-file entry when login.txt exists; with log lines and a status.
    static List listFor(const QStringList &accounts, const QString &html);

private:
    enum class Step { Idle, Loading, ReadingHtml };
    Web::EngineBrowser *engine();
    void loaded();
    void readHtml();
    void listTimedOut();
    void finishList(const QString &html);
    void trapped(const QUrl &url);
    void loginTimedOut();
    void answerLater(const QString &account, const QString &url);

    std::unique_ptr<Web::EngineBrowser> m_engine;
    Step m_step = Step::Idle;
    quint64 m_readNo = 0;   // an answer of a replaced read is dropped
    QTimer m_listTimer;
    QTimer m_loginTimer;
    QString m_loginAccount;   // the account whose address is awaited
    int m_loadMs = 15000;
    int m_htmlMs = 5000;
};

} // namespace Taobao
