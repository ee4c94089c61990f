#pragma once
// The logins of the marketplace the tools beside the download work for
// (category properties, picture moving): the accounts logged in on this
// computer, the one-time login address kept in login.txt, the seller's
// numeric id, and the marketplace's side of the fetch chain for the requests
// made with them. Those tools know no marketplace: the registry hands out the
// marketplace's service and main() installs it for the process:
//
//   const Web::ProcessAccounts accounts(Download::accountService());   // in main()
//   if (const auto a = Web::Accounts::process()) a->loginUrlFromFile();
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace Web {

class MarketPolicy;

// The accounts on this computer, read without blocking: read() and
// requestLoginUrl() return at once, the answers come as signals. One request
// of each kind at a time; a new one replaces the one still running.
class AccountList : public QObject
{
    Q_OBJECT

public:
    struct List {
        QStringList entries;    // what the account box offers
        QStringList logLines;   // for the dialog's log
        QString status;         // for the dialog's status line; empty when all is well
    };

    using QObject::QObject;

    virtual void read() = 0;
    // The one-time login address of an entry of the list.
    virtual void requestLoginUrl(const QString &account) = 0;

signals:
    void listRead(const Web::AccountList::List &list);
    // Empty when it could not be had (the user was told why).
    void loginUrlRead(const QString &account, const QString &url);
};

class Accounts
{
public:
    virtual ~Accounts() = default;

    // The fetch chain's side of the marketplace these logins belong to.
    virtual const MarketPolicy &policy() const = 0;

    // The login address kept in login.txt; empty without one.
    virtual QString loginUrlFromFile() const = 0;
    // The account list's entry that stands for login.txt.
    virtual QString localLoginEntry() const = 0;

    // Where the seller's numeric id is asked for by nick, and the id in the
    // answer (empty when it names none).
    virtual QString sellerIdAddress(const QString &nick) const = 0;
    virtual QString sellerIdFromAnswer(const QString &page) const = 0;

    // A reader of the account list; it needs the browser engine, so only a
    // program with a GUI application asks for one.
    virtual std::unique_ptr<AccountList> newAccountList(QObject *parent = nullptr) const = 0;

    // The process's service; null when none was installed.
    static std::shared_ptr<const Accounts> process();
    static void install(std::shared_ptr<const Accounts> accounts);
};

// Installs a service for as long as it lives (main() of the program, of
// karvelo-cli and of tests that use the logins).
class ProcessAccounts final
{
public:
    explicit ProcessAccounts(std::shared_ptr<const Accounts> accounts) { Accounts::install(std::move(accounts)); }
    ~ProcessAccounts() { Accounts::install(nullptr); }
    ProcessAccounts(const ProcessAccounts &) = delete;
    ProcessAccounts &operator=(const ProcessAccounts &) = delete;
};

} // namespace Web
