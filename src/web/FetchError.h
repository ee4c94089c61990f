#pragma once
// How a request failed, as a value: the kind for the program to act on and
// the text for the user's log. Decisions (retry, browser, gone) read the kind
// and the status, never the text.
#include <QString>

namespace Web {

enum class ErrorKind {
    None,            // no failure
    Socket,          // the connection failed: refused, reset, host or proxy not found, nothing came back
    ConnectTimeout,  // no connection within the time-out
    ReadTimeout,     // connected, then not a byte for the read time-out
    Timeout,         // past the deadline or below the speed floor
    Network,         // any other transport failure (too many redirects, an answer that is no HTTP ...)
    Damaged,         // the body ended early, failed its check or came in a coding we cannot undo
    TooLarge,        // the body grew past its size limit
    Tls,             // TLS set-up or verification failed, or no TLS layer for https
    HttpStatus,      // the server answered with status 400 or more
    Restricted,      // the marketplace showed a restriction page the browser did not get past
    Stopped,         // the job was stopped before or during the request
    NoBrowser,       // a hand-over was needed but no browser is there
};

struct FetchError {
    ErrorKind kind = ErrorKind::None;
    QString text;   // user-facing; empty only when nothing failed
    int status = 0; // HTTP status of an HttpStatus failure

    bool failed() const { return kind != ErrorKind::None; }
};

// True for the failures of a request that went (or tried to go) out, as
// opposed to a stop or the chain's own outcomes.
inline bool isRequestFailure(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None:
    case ErrorKind::Restricted:
    case ErrorKind::Stopped:
    case ErrorKind::NoBrowser:
        return false;
    default:
        return true;
    }
}

} // namespace Web
