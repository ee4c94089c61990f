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
//
// Bounds of every transfer, pages and pictures apart (same section):
//   PageTimeoutSec=120  PageMaxMB=32  PictureTimeoutSec=300  PictureMaxMB=30
//   LowSpeedBytesPerSec=1024  LowSpeedSec=30
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Web {

// How long one transfer may take and how much it may bring. A transfer that
// has begun to answer and then moves fewer than lowSpeedBytesPerSec bytes a
// second over lowSpeedSec seconds is given up (silence before the answer is the
// read time-out's business).
struct TransferLimits {
    int totalSec = 120;                  // the whole request, redirects included
    qint64 maxBytes = 32LL << 20;        // body after gzip/deflate is undone
    int lowSpeedBytesPerSec = 1024;
    int lowSpeedSec = 30;
};

struct NetSettings {
    // curl proxy syntax ("http://host:port", "socks5://host:port"); empty: none.
    // The environment's http_proxy is deliberately not used.
    QString proxy;
    // curl connect-to entries "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT";
    // an empty HOST or PORT matches any.
    QStringList connectTo;
    // PEM file of a CA trusted in addition to the system's bundle.
    QString caFile;
    TransferLimits pages;                               // every request but pictures
    TransferLimits pictures{300, 30LL << 20, 1024, 30};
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
// The same bundle as a file written once per process (and again if it went),
// so that curl reads it per connection pool, not a copy per request. Empty
// when no extra file is set or it cannot be read or written.
QString caBundleFileWithExtra(const QString &caFile);

} // namespace Web
