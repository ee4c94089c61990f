#pragma once
// The Wangwang accounts logged in on this computer, read from the login
// page's quick-login list in a hidden browser, and the one-time login address
// of one of them. Shared by the dialogs that offer an account list.
#include <QStringList>
#include <memory>

namespace Web {
class EngineBrowser;
}

namespace Taobao {

class WangwangAccounts final
{
public:
    WangwangAccounts();
    ~WangwangAccounts();
    WangwangAccounts(const WangwangAccounts &) = delete;
    WangwangAccounts &operator=(const WangwangAccounts &) = delete;

    // Loads the login page (up to 15 s) and returns the accounts it lists;
    // `page` receives the page's HTML.
    QStringList read(QString *page = nullptr);

    // The list a dialog offers: the accounts, else the login-file entry when
    // login.txt exists; with the lines to log and a status text for the user.
    struct List {
        QStringList entries;
        QStringList logLines;
        QString status;
    };
    List readList();
    // The captured quick-login address of the account (kLocalLoginEntry: the
    // address kept in login.txt). Empty after 25 s, when the user was told
    // "操作超时,请重新操作.".
    QString loginUrlFor(const QString &account);

private:
    std::unique_ptr<Web::EngineBrowser> m_engine;
};

} // namespace Taobao
