#pragma once

#include <QtCore/QString>

#include <optional>

namespace wexora {

// Why a backend client call failed. Statuses the backend answers with are not failures of the client:
// callers get them with the body and map them themselves.
struct BackendError {
    enum class Kind {
        server,          // the token refresh got a reply it cannot use (status 0 when it was not HTTP)
        network,         // the request did not complete: no connection, time-out, reset, not HTTP
        signedOut,       // no session, or the backend refused it even after a refresh
        decoding,        // a reply body cannot be read
        upgradeRequired, // the backend answered 426
    };

    Kind kind = Kind::network;
    // Only for `server`.
    int status = 0;
    std::optional<QString> code;

    static BackendError server(int status, std::optional<QString> code = std::nullopt)
    {
        return {Kind::server, status, std::move(code)};
    }
    static BackendError network() { return {Kind::network}; }
    static BackendError signedOut() { return {Kind::signedOut}; }
    static BackendError decoding() { return {Kind::decoding}; }
    static BackendError upgradeRequired() { return {Kind::upgradeRequired}; }

    // Same case; for `server` also the same status and code.
    bool operator==(const BackendError& other) const;
};

// The case name, with status and code for `server` (for test output and diagnostics).
QString toString(const BackendError& error);

} // namespace wexora
