#pragma once

#include "base/EnumNames.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>
#include <optional>

namespace wexora {

// One sign-in attempt: the PKCE verifier and its challenge, the state the identity provider echoes in the
// redirect and the nonce expected back inside the ID token.
struct OIDCRequest {
    enum class CallbackError { denied, stateMismatch, missingCode };

    QString verifier;
    QString challenge;
    QString state;
    QString nonce;

    // Fresh random values drawn separately, in the order verifier, challenge, state, nonce. None when the
    // system cannot give random bytes.
    static std::optional<OIDCRequest> create();

    // The authorization code of the redirect that ends this attempt. The state is checked first, so a
    // foreign redirect is a stateMismatch whatever else it carries; then an "error" item (even an empty
    // one) is a denial; then the code must be present and not empty.
    std::expected<QString, CallbackError> parseCallback(const QUrl& redirect) const;

    // Whether the ID token's payload is a JSON object whose "nonce" is a string equal to ours. Every
    // malformed token gives false.
    bool verifyNonce(const QString& idToken) const;

    bool operator==(const OIDCRequest&) const = default;
};

constexpr std::u16string_view caseName(OIDCRequest::CallbackError value)
{
    switch (value) {
    case OIDCRequest::CallbackError::denied:
        return u"denied";
    case OIDCRequest::CallbackError::stateMismatch:
        return u"stateMismatch";
    case OIDCRequest::CallbackError::missingCode:
        return u"missingCode";
    }
    return {};
}

} // namespace wexora
