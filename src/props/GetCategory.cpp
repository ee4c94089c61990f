/*
 * Logs in to the publish pages, then updates the categories of the shop's items by looking up a
 * category suggestion for each keyword. matchShopCategories drives the item walk and calls lookup
 * for each keyword on the logged-in client. The run ends as failed on a login failure, a database
 * error, a stop or any unmatched item, and as nothing done when there are no items.
 */
#include "props/GetCategory.h"

#include "app/Database.h"
#include "web/Accounts.h"
#include "web/Encoding.h"
#include "web/HttpClient.h"
#include "web/TextUtils.h"

namespace Props {

Suggestion TGetCategory::lookup(Web::HttpClient &http, const QString &keyword)
{
    // The keyword is encoded by encodeCategoryKeyword before being appended to the suggestion
    // address.
    const Web::HttpResult r = http.get(kCategorySuggestion + encodeCategoryKeyword(keyword));
    const QString reply = r.ok ? Web::FromAnsi(r.body) : QStringLiteral("异常: ") + r.errorText;
    // The reply, or the error text, is saved as a log page. A failed request gives an empty
    // Suggestion.
    saveLogPage(QStringLiteral("getcat.htm"), reply);
    return r.ok ? parseSuggestion(reply) : Suggestion{};
}

void TGetCategory::run()
{
    log(QStringLiteral("程序启动..."));
    log(QStringLiteral("......"));
    const auto accounts = Web::Accounts::process();
    if (!accounts) {
        log(QStringLiteral("程序没有可用的登录服务。"));
        setEnding(Ending::NothingDone);
        return;
    }
    Web::HttpClient http;
    const auto stopFlag = this->stopFlag();
    http.setAbortFlag(stopFlag.get());
    http.setReadTimeout(60000);
    // Without a configured login address, the login page is read first.
    if (Web::IsBlank(m_login.loginUrl))
        m_login.page = readLoginPage(http);
    const LoginOutcome login = loginForPublishPages(http, accounts->policy(), m_login, QStringLiteral("login_result_getcat"));
    // The password is cleared whether or not the login succeeded.
    m_login.password.clear();   // not kept longer than needed
    if (!login.ok) {
        log(login.reply.left(300));
        log(QStringLiteral("程序启动失败，程序退出! 请偿试重新操作."));
        setEnding(Ending::WithFailures);
        return;
    }
    m_loggedIn = true;
    log(QStringLiteral("程序启动成功,开始更新类目..."));
    try {
        m_result = matchShopCategories(App::db(), m_shopId, m_downAll,
                                       [&](const QString &kw) { return lookup(http, kw); },
                                       {[this](const QString &l) { log(l); }, [this] { return isStopped(); }});
    } catch (const App::DbError &e) {
        log(QStringLiteral("更新宝贝类目失败：") + e.message());
        setEnding(Ending::WithFailures);
        return;
    }
    // A stop or any unmatched item outranks an empty shop. Otherwise the job's default ending
    // stands.
    if (m_result.stopped || m_result.unmatched > 0)
        setEnding(Ending::WithFailures);
    else if (m_result.items == 0)
        setEnding(Ending::NothingDone);
}

} // namespace Props
