#pragma once
// The program's network settings ([Net] of qzConfig.ini) as the browser
// engine can follow them. The engine has no routing table and its own root
// store, so it takes two of them: the proxy (Qt WebEngine reads
// QNetworkProxy::applicationProxy) and the extra CA, which vouches for a
// server whose certificate the engine refused only for its authority.
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QString>

namespace Web {

struct NetSettings;

struct EngineProxy {
    QNetworkProxy proxy{QNetworkProxy::NoProxy};   // host and port only
    // Kept out of `proxy`: the engine would send them again and again when
    // the proxy refuses them; the browser answers the proxy's question once.
    QString user;
    QString password;
    QString problem;   // the seller's words when the setting cannot be followed
};

// The curl-form proxy setting as the engine's proxy: "http://host:port",
// "socks5://host:port" (also "socks5h://", and "host:port" meaning http, port
// 1080 when left out, as curl takes them). Empty: no proxy. Other schemes
// (https://, socks4://) set `problem`.
EngineProxy engineProxy(const QString &setting);

// Installs the proxy of `settings` for every engine of the program and
// returns it (`problem` set when the setting is not followed). Call before
// the engine loads a page.
EngineProxy applyEngineProxy(const NetSettings &settings);

// True when `chain` (the server's certificate first, then what it sent
// along) verifies for `host` up to a certificate of the PEM file `caFile`
// alone: dates, server purpose and the host name included. False when any of
// them is missing.
bool caFileVouchesFor(const QList<QSslCertificate> &chain, const QString &host, const QString &caFile);

} // namespace Web
