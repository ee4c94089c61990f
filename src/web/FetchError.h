#pragma once
// How a request failed, as a value: the kind for the program to act on and
// the text for the user's log (the wording the logs have always shown).
#include <QString>

namespace Web {

enum class ErrorKind {
    None,        // no failure
    Network,     // refused, reset, host not found, any other transport failure
    Timeout,     // no answer within the time-out, past the deadline, or too slow
    Damaged,     // the body ended early, failed its check or came in a coding we cannot undo
    TooLarge,    // the body grew past its size limit
    Tls,         // TLS set-up or verification failed, or no TLS layer for https
    HttpStatus,  // the server answered with status 400 or more
    Restricted,  // the marketplace showed a restriction page the browser did not get past
    Stopped,     // the job was stopped before or during the request
    NoBrowser,   // a hand-over was needed but no browser is there
};

struct FetchError {
    ErrorKind kind = ErrorKind::None;
    QString text;   // user-facing; empty only when nothing failed

    bool failed() const { return kind != ErrorKind::None; }
};

} // namespace Web
