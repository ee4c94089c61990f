#include "props/PublishLogin.h"

#include "app/AppPath.h"
#include "web/Encoding.h"
#include "web/HttpClient.h"
#include "web/MarketPolicy.h"
#include "web/PageFetch.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QRegularExpression>
#include <QUrl>

namespace Props {

namespace {

QString inputValue(const QString &page, const QString &name)
{
    // <input ... name="X" ... value="V"> with either quote and either order.
    const QRegularExpression re(QStringLiteral("<input[^>]*name=['\"]%1['\"][^>]*>").arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(page);
    if (!m.hasMatch())
        return {};
    static const QRegularExpression value(QStringLiteral("value=['\"]([^'\"]*)['\"]"), QRegularExpression::CaseInsensitiveOption);
    return value.match(m.captured(0)).captured(1);
}

bool isTls(const QString &url)
{
    return QUrl(url).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

LoginOutcome personalPageTest(Web::HttpClient &http, const Web::MarketPolicy &policy, const QString &saveAs)
{
    Web::PageFetch fetch(policy);
    const QString personal = policy.personalPage();
    const Web::HttpResult h = http.get(personal);
    const QString answer = h.ok ? fetch.decodePage(h.body, personal)
                                : h.errorText + QStringLiteral("\r\n") + QString::fromUtf8(Web::redactHeaders(h.rawHeaders));
    LoginOutcome out;
    out.ok = h.ok && policy.showsLogin(answer);
    out.reply = blankTokens(answer);
    if (!saveAs.isEmpty())
        saveLogPage(saveAs + QStringLiteral(".htm"), answer);
    return out;
}

} // namespace

LoginPageValues parseLoginPage(const QString &page)
{
    LoginPageValues v;
    v.token = inputValue(page, QStringLiteral("_tb_token_"));
    v.umto = inputValue(page, QStringLiteral("umto"));
    v.gvfdcre = inputValue(page, QStringLiteral("gvfdcre"));
    static const QRegularExpression code(QStringLiteral("<img[^>]*id=['\"]J_StandardCode_m['\"][^>]*data-src=['\"]([^'\"]*)['\"]"),
                                         QRegularExpression::CaseInsensitiveOption);
    v.checkCode = code.match(page).captured(1);
    v.read = true;
    return v;
}

LoginPageValues readLoginPage(Web::HttpClient &http, QString *error)
{
    const Web::HttpResult r = http.get(kLoginPage);
    if (!r.ok) {
        if (error)
            *error = r.errorText;
        return {};
    }
    return parseLoginPage(Web::FromAnsi(r.body));
}

LoginOutcome passwordLogin(Web::HttpClient &http, const Web::MarketPolicy &policy, const LoginRequest &request)
{
    if (request.userName.trimmed().isEmpty() || request.password.isEmpty())
        return {false, QStringLiteral("没有登录链接，也没有账号和密码，无法登录。")};
    // The password only ever goes to a TLS host.
    if (!isTls(kLoginPage))
        return {false, QStringLiteral("登录页面不是加密连接，不发送密码。")};
    const QString body = QStringLiteral("TPL_username=") + Web::FormEncode(request.userName.trimmed())
        + QStringLiteral("&TPL_password=") + Web::FormEncode(request.password)
        + QStringLiteral("&TPL_checkcode=&_tb_token_=") + Web::FormEncode(request.page.token)
        + QStringLiteral("&umto=") + Web::FormEncode(request.page.umto)
        + QStringLiteral("&gvfdcre=") + Web::FormEncode(request.page.gvfdcre)
        + QStringLiteral("&loginsite=0&newlogin=1");
    http.setReferer(kLoginPage);
    const Web::HttpResult r = http.postForm(kLoginPage, body.toUtf8());
    if (!r.ok)
        return {false, r.errorText};
    if (!isTls(r.finalUrl.isEmpty() ? kLoginPage : r.finalUrl))
        return {false, QStringLiteral("登录被转到了非加密连接，已停止。")};
    return personalPageTest(http, policy, {});
}

LoginOutcome loginForPublishPages(Web::HttpClient &http, const Web::MarketPolicy &policy, const LoginRequest &request,
                                  const QString &saveAs)
{
    if (!Web::IsBlank(request.loginUrl)) {
        http.get(request.loginUrl);   // errors ignored: the personal page tells
        return personalPageTest(http, policy, saveAs);
    }
    LoginOutcome out = passwordLogin(http, policy, request);
    if (!saveAs.isEmpty())
        saveLogPage(saveAs + QStringLiteral(".htm"), out.reply);
    return out;
}

QString blankTokens(const QString &page)
{
    static const QString names = QStringLiteral("_tb_token_|_csrf_token|csrf_token|csrfToken|token|ticket|umto|gvfdcre");
    // name='X' ... value='V'
    static const QRegularExpression input(
        QStringLiteral("(name\\s*=\\s*['\"](?:%1)['\"][^>]*?value\\s*=\\s*['\"])[^'\"]*").arg(names),
        QRegularExpression::CaseInsensitiveOption);
    // value='V' ... name='X'
    static const QRegularExpression inputBefore(
        QStringLiteral("(value\\s*=\\s*['\"])[^'\"]*(['\"][^>]*?name\\s*=\\s*['\"](?:%1)['\"])").arg(names),
        QRegularExpression::CaseInsensitiveOption);
    // "X":"V" and 'X':'V' (JSON, scripts)
    static const QRegularExpression json(QStringLiteral("(['\"](?:%1)['\"]\\s*:\\s*['\"])[^'\"]*").arg(names),
                                         QRegularExpression::CaseInsensitiveOption);
    // X=V in addresses and forms
    static const QRegularExpression query(QStringLiteral("((?:^|[?&;\\s'\"])(?:%1)=)[^&'\"<>\\s;]*").arg(names),
                                          QRegularExpression::CaseInsensitiveOption);
    QString t = page;
    t.replace(input, QStringLiteral("\\1"));
    t.replace(inputBefore, QStringLiteral("\\1\\2"));
    t.replace(json, QStringLiteral("\\1"));
    t.replace(query, QStringLiteral("\\1"));
    return t;
}

void saveLogPage(const QString &name, const QString &text)
{
    Web::WriteTextFile(App::ensureAppDir(QStringLiteral("Log")) + name, blankTokens(text));
}

} // namespace Props
