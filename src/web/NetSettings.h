#pragma once
// Program-wide network settings that every HTTP client applies (page fetch,
// pictures, login): a proxy, a routing table that sends marketplace host names
// to another address (a mirror or a test server), and an extra trusted CA.
//
// qzConfig.ini, section [Net]:
//   Proxy=http://127.0.0.1:3128
//   ConnectTo=:443:127.0.0.1:8443;:80:127.0.0.1:8080
//   CAFile=C:/certs/mirror-ca.pem
// Environment (wins over the ini file):
//   KARVELO_PROXY, KARVELO_CONNECT_TO (entries separated by ';'), KARVELO_CA_FILE
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Web {

struct NetSettings {
    // curl proxy syntax ("http://host:port", "socks5://host:port"); empty: none.
    // The environment's http_proxy is deliberately not used.
    QString proxy;
    // curl connect-to entries "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT";
    // an empty HOST or PORT matches any.
    QStringList connectTo;
    // PEM file of a CA trusted in addition to the system's bundle.
    QString caFile;
};

// The settings in force (thread-safe copy).
NetSettings netSettings();
// Replaces the settings in force; clients pick them up on their next request.
void setNetSettings(const NetSettings &settings);

// Parses "a;b;;c" into entries, dropping blanks.
QStringList parseConnectTo(const QString &text);

// Reads [Net] of the given ini file, then applies the environment over it.
NetSettings loadNetSettings(const QString &iniPath);
// loadNetSettings(<program folder>/qzConfig.ini) and installs the result.
void initNetSettings();

// The system CA bundle followed by the extra CA file (PEM), or empty when no
// extra file is set or it cannot be read (then the default bundle applies).
// Cached per file name.
QByteArray caBundleWithExtra(const QString &caFile);

} // namespace Web
