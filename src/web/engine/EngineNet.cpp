/*
 * Turns the curl-form proxy setting into a QNetworkProxy for the browser engine and installs it
 * for the whole application. It also checks a server's certificate chain against a PEM CA file
 * with OpenSSL. engineProxy does the parsing, and applyEngineProxy calls it and then sets the
 * application proxy even when the result is NoProxy. caFileVouchesFor converts each Qt certificate
 * to an OpenSSL X509 through its DER bytes, then runs a store verification with purpose and host
 * checks.
 */
#include "web/engine/EngineNet.h"

#include "web/NetSettings.h"

#include <QHostAddress>
#include <QUrl>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <memory>

namespace Web {

namespace {

// Deleter for X509Ptr, so each parsed certificate is freed with X509_free when it leaves scope.
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr fromDer(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_X509 moves p forward and returns null on bad DER, so every caller tests the pointer
    // before use.
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

} // namespace

EngineProxy engineProxy(const QString &setting)
{
    EngineProxy out;
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return out;
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::DefaultProxy;
    if (scheme == QLatin1String("http"))
        type = QNetworkProxy::HttpProxy;
    else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        type = QNetworkProxy::Socks5Proxy;
    // Any other scheme, such as https or socks4, leaves the type at DefaultProxy, and that value
    // marks the setting as refused; the message removes user info so the password does not appear
    // in it.
    if (type == QNetworkProxy::DefaultProxy || !url.isValid() || url.host().isEmpty()) {
        out.problem = QStringLiteral("代理设置“%1”不能用于浏览器（浏览器只支持 http:// 和 socks5:// 代理），浏览器不打开网页。")
                          .arg(url.isValid() ? url.toString(QUrl::RemoveUserInfo) : QStringLiteral("?"));
        return out;
    }
    // port(1080) gives 1080 only when the address names no port; the user name and password are
    // kept in separate fields, outside the proxy object.
    out.proxy = QNetworkProxy(type, url.host(), quint16(url.port(1080)));
    out.user = url.userName(QUrl::FullyDecoded);
    out.password = url.password(QUrl::FullyDecoded);
    return out;
}

EngineProxy applyEngineProxy(const NetSettings &settings)
{
    const EngineProxy p = engineProxy(settings.proxy);
    // No proxy is said outright: the engine never falls back to the system's.
    QNetworkProxy::setApplicationProxy(p.proxy);
    return p;
}

bool caFileVouchesFor(const QList<QSslCertificate> &chain, const QString &host, const QString &caFile)
{
    if (chain.isEmpty() || host.isEmpty() || caFile.isEmpty())
        return false;
    const X509Ptr leaf = fromDer(chain.first().toDer());
    if (!leaf)
        return false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    // Only the file's certificates go into this store, so the system roots play no part in the
    // verdict.
    if (!store || X509_STORE_load_file(store.get(), caFile.toLocal8Bit().constData()) != 1)
        return false;
    // A certificate of the file is an anchor even when it is not a root, as
    // for the HTTP clients.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> sent(
        sk_X509_new_null(), [](STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); });
    // Entry 0 is the leaf and the rest are sent along as untrusted intermediates; the stack owns
    // each certificate pushed onto it, hence the release, while one that fails to parse or push is
    // freed and skipped.
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (X509Ptr c = fromDer(chain[i].toDer()); c && sk_X509_push(sent.get(), c.get()) > 0)
            c.release();
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), sent.get()) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toLatin1();
    // A literal IP address, recognised when QHostAddress parses it, is matched as an IP; any other
    // host is matched as a DNS name with partial wildcards such as "w*.example.com" refused.
    if (!QHostAddress(host).isNull()) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) != 1)
            return false;
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) != 1)
            return false;
    }
    // True only when OpenSSL reports a successful verification; the error details are not kept.
    return X509_verify_cert(ctx.get()) == 1;
}

} // namespace Web
