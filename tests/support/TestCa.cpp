/*
 * Builds a throwaway authority with OpenSSL and one server certificate it signs, and writes both
 * certificates and the server key as PEM files into a directory the caller keeps alive. make
 * creates two P-256 keys and a self-signed CA certificate. It then creates a server certificate
 * naming every host from testCertHosts plus the loopback address, and signs it with the CA key.
 * testCa and otherTestCa each build theirs once, on first call, through function statics, so files
 * and directory last until the process ends. Any failed step leaves ok false.
 */
#include "TestCa.h"

#include <QTemporaryDir>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <cstdio>

namespace Test {

namespace {

// The context names the issuer, so extensions that read it, such as the authority key identifier,
// can find the CA's key. X509_add_ext stores its own copy of the extension, which is why the built
// one is freed here.
bool addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Version value 2 is X.509 v3, which extensions require. Validity starts 3600 s in the past and
// ends 30 days ahead.
X509 *makeCert(EVP_PKEY *key, const char *cn, long serial)
{
    X509 *x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    return x;
}

// Writes the certificate when one is given; otherwise it writes the key, unencrypted (no cipher,
// no pass phrase).
bool writePem(const QString &path, X509 *cert, EVP_PKEY *key)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    const bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

TestCa make(const char *caName, const QTemporaryDir &dir)
{
    TestCa out;
    if (!dir.isValid())
        return out;
    EVP_PKEY *caKey = EVP_EC_gen("P-256");
    EVP_PKEY *srvKey = EVP_EC_gen("P-256");
    X509 *ca = makeCert(caKey, caName, 1);
    // Issuer equals subject, because the CA signs itself with its own key below.
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    // The && chain stops at the first failure, so no later extension or signature is tried. The
    // objects are still freed at the end either way.
    bool ok = addExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE") && addExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign")
        && addExt(ca, ca, NID_subject_key_identifier, "hash") && X509_sign(ca, caKey, EVP_sha256()) > 0;

    X509 *srv = makeCert(srvKey, "Karvelo Test Market", 2);
    X509_set_issuer_name(srv, X509_get_subject_name(ca));
    QStringList san;
    for (const QString &h : testCertHosts())
        san << QStringLiteral("DNS:") + h;
    san << QStringLiteral("IP:127.0.0.1");
    // keyid:always needs the issuer's subject key identifier, which was added to the CA above. The
    // names are passed as one comma-separated list of DNS: entries ending with the IP: entry.
    ok = ok && addExt(srv, ca, NID_basic_constraints, "critical,CA:FALSE")
        && addExt(srv, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment")
        && addExt(srv, ca, NID_ext_key_usage, "serverAuth") && addExt(srv, ca, NID_authority_key_identifier, "keyid:always")
        && addExt(srv, ca, NID_subject_alt_name, san.join(QLatin1Char(',')).toLatin1().constData())
        && X509_sign(srv, caKey, EVP_sha256()) > 0;

    out.caCertFile = dir.filePath(QStringLiteral("ca.pem"));
    out.serverCertFile = dir.filePath(QStringLiteral("server.pem"));
    out.serverKeyFile = dir.filePath(QStringLiteral("server.key"));
    out.ok = ok && writePem(out.caCertFile, ca, nullptr) && writePem(out.serverCertFile, srv, nullptr)
        && writePem(out.serverKeyFile, nullptr, srvKey);
    X509_free(ca);
    X509_free(srv);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(srvKey);
    return out;
}

} // namespace

QStringList testCertHosts()
{
    // A wildcard matches a single label, so a bare domain and its wildcard are both listed, and
    // each deeper level needs its own entry.
    return {QStringLiteral("taobao.com"),    QStringLiteral("*.taobao.com"),    QStringLiteral("*.m.taobao.com"),
            QStringLiteral("tmall.com"),     QStringLiteral("*.tmall.com"),     QStringLiteral("*.m.tmall.com"),
            QStringLiteral("*.tmall.hk"),    QStringLiteral("*.alicdn.com"),    QStringLiteral("*.taobaocdn.com"),
            QStringLiteral("*.alimama.com"), QStringLiteral("*.1688.com"),      QStringLiteral("*.jd.com"),
            QStringLiteral("amazon.com"),    QStringLiteral("*.amazon.com"),    QStringLiteral("*.amazon.co.jp"),
            QStringLiteral("translate.google.cn"), QStringLiteral("localhost"),
            QStringLiteral("*.3.cn"),        QStringLiteral("*.360buyimg.com"),
            QStringLiteral("*.alibaba.com"), QStringLiteral("*.en.alibaba.com")};
}

const TestCa &testCa()
{
    // dir is passed into make and must outlive the PEM files; as a static it lasts until process
    // exit.
    static const QTemporaryDir dir;
    static const TestCa ca = make("Karvelo Test CA", dir);
    return ca;
}

const TestCa &otherTestCa()
{
    // Its own directory and its own keys, so its server certificate does not verify against
    // testCa's authority.
    static const QTemporaryDir dir;
    static const TestCa ca = make("Karvelo Other CA", dir);
    return ca;
}

} // namespace Test
