#pragma once
// An in-process stand-in for the marketplace sites: an HTTP and an HTTPS
// server on 127.0.0.1 (cpp-httplib). The HTTPS certificate covers the real
// host names (*.taobao.com, *.tmall.com, *.tmall.hk, *.alicdn.com,
// *.taobaocdn.com, *.alimama.com, *.1688.com, *.jd.com, *.alibaba.com, *.amazon.com,
// *.amazon.co.jp, translate.google.cn, localhost, 127.0.0.1, *.3.cn, *.360buyimg.com)
// and is signed by a test CA made at start-up. While a FakeMarket lives, the
// program's network settings route every host's ports 80 and 443 to it and
// trust that CA, so code under test uses its real addresses (the browser
// engine reaches it through a LoopbackProxy instead, see LoopbackProxy.h):
//
//   Test::FakeMarket market;
//   market.route("item.taobao.com", "/item.htm", Test::FakeMarket::html(itemPage));
//   market.routeFile("", "/favicon.ico", "web/favicon.ico", "image/x-icon");  // tests/data/...
//   Test::FakeMarket::Response r; r.status = 503;
//   market.routeSequence("shop1.taobao.com", "/category.htm", {r, Test::FakeMarket::html(list)});
//   Web::HttpClient http; http.get("https://item.taobao.com/item.htm?id=1");  // served above
//
// Routes match the host (empty: any host) and the path; a route path holding
// '?' matches the whole target (path and query) instead. A sequence answers
// its responses in turn and repeats the last one. Unrouted addresses answer
// 404. Requests that the browser makes (ScriptedBrowser from browserLoader(),
// or a user agent holding "QtWebEngine") get `browserBody` when it is set:
// that is how a page is "restricted for the HTTP client but fine in the
// browser".
#include "ScriptedBrowser.h"
#include "web/NetSettings.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace Test {

class FakeMarket
{
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html; charset=gbk";
        QList<QPair<QByteArray, QByteArray>> headers;   // e.g. {"Set-Cookie", "t=1; Path=/"}
        std::optional<QByteArray> browserBody;          // what a browser gets instead
        int delayMs = 0;          // silence before the answer (read time-out)
        int chunkPauseMs = 0;     // body in 8 pieces with this pause between (slow but alive)
        int trickleBytes = 0;     // with chunkPauseMs: pieces of this many bytes instead of 8 pieces
        int dropAfterBytes = -1;  // promise the whole body, send this much, close
        bool gzip = false;        // gzip the body when the client accepts gzip
        bool hang = false;        // no answer at all while the server runs
    };

    struct Request {
        QString method;
        QString host;       // without port
        QString path;
        QString target;     // path and query as sent
        bool tls = false;
        QMap<QString, QString> headers;  // names lower-cased
        QByteArray body;   // empty for multipart posts: see parts
        struct Part {
            QString name;
            QString fileName;
            QString contentType;
            QByteArray data;
        };
        QList<Part> parts;  // multipart/form-data, ordered by name
    };

    // Starts both servers and installs the routing into Web::netSettings().
    FakeMarket();
    // Stops the servers and restores the settings found at construction.
    ~FakeMarket();
    FakeMarket(const FakeMarket &) = delete;
    FakeMarket &operator=(const FakeMarket &) = delete;

    void route(const QString &host, const QString &path, const Response &response);
    void routeSequence(const QString &host, const QString &path, const QList<Response> &responses);
    // A file under tests/data as the body.
    void routeFile(const QString &host, const QString &path, const QString &dataFile,
                   const QByteArray &contentType = "text/html; charset=gbk");

    // Shorthands for responses.
    static Response html(const QByteArray &body, int status = 200);
    // GBK bytes of the text (what the marketplace pages are in).
    static QByteArray gbk(const QString &text);
    // The HTML padded with a comment to at least `minChars` characters: list
    // pages shorter than 10000 characters count as restricted.
    static QByteArray padded(const QByteArray &html, int minChars = 12000);
    // gzip bytes of the data (answers that come gzipped whatever was asked).
    static QByteArray gzip(const QByteArray &data);
    // gzip bytes (about 1 KB per MiB) that expand to `megabytes` MiB of zeros;
    // serve them with a "Content-Encoding: gzip" header.
    static QByteArray gzipBomb(int megabytes);
    // A page that the restriction test catches.
    static QByteArray restrictionPage();

    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    QString caFile() const;
    // The settings installed: connect-to entries for :80 and :443, the CA file.
    Web::NetSettings netSettings() const;
    // The environment of a karvelo-cli child that reaches this market (offscreen).
    QProcessEnvironment childEnvironment() const;

    QList<Request> requests() const;
    int hits(const QString &host, const QString &path) const;
    // The most answers held in their delayMs at one moment since the last
    // call (or clearRequests()): how many requests a client really had in flight.
    int takePeakDelayed() { return m_peakDelayed.exchange(0); }
    void clearRequests();

    // A ScriptedBrowser loader that loads pages from this server over real
    // HTTP as "the browser" (browserBody applies; cookies the server sets come
    // back as the document cookie).
    std::function<ScriptedBrowser::Page(const QString &)> browserLoader();

private:
    struct Route {
        QList<Response> responses;
        int next = 0;
    };
    void handle(const httplib::Request &req, httplib::Response &res, bool tls);
    bool findRoute(const QString &host, const QString &path, const QString &target, Response &out);
    void pause(int ms) const;

    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<httplib::SSLServer> m_https;
    std::thread m_httpThread;
    std::thread m_httpsThread;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    std::atomic_bool m_stopping{false};
    std::atomic_int m_delayed{0};
    std::atomic_int m_peakDelayed{0};
    mutable std::mutex m_mutex;
    QMap<QString, Route> m_routes;   // key: host + '\n' + path
    QList<Request> m_requests;
    Web::NetSettings m_saved;
};

} // namespace Test
