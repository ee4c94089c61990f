#pragma once
// `TGetCategory`: logs in, then asks the marketplace's category suggestion for
// a category for every item of a shop and writes `category` and `CatPathStr`.
// Runs the same under TFmGetCategory and `karvelo-cli match-categories`.
#include "app/Job.h"
#include "props/CategoryMatch.h"
#include "props/PublishLogin.h"

#include <QString>

namespace Web {
class HttpClient;
}

namespace Props {

class TGetCategory final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGetCategory)

public:
    explicit TGetCategory(QObject *parent = nullptr) : App::Job(parent) {}

    void setShopID(const QString &shopId) { m_shopId = shopId; }
    void setDownAll(bool on) { m_downAll = on; }          // "强制全部更新"
    void setLoginURL(const QString &url) { m_login.loginUrl = url; }
    // The password login, used only without a login address.
    void setAccount(const QString &userName, const QString &password)
    {
        m_login.userName = userName;
        m_login.password = password;
    }

    bool loggedIn() const { return m_loggedIn; }
    const MatchResult &result() const { return m_result; }

protected:
    void run() override;

private:
    Suggestion lookup(Web::HttpClient &http, const QString &keyword);

    QString m_shopId;
    bool m_downAll = false;
    LoginRequest m_login;
    bool m_loggedIn = false;
    MatchResult m_result;
};

} // namespace Props
