#pragma once

#include "base/EnumNames.h"

#include <QtCore/QString>

namespace wexora {

// Why a step of the account's sign-in ended without a session.
enum class AccountError {
    notConfigured, // no backend client to exchange the ID token with
    cancelled,     // the user closed the login window, or another sign-in replaced it
    loginFailed,   // the identity provider or the backend refused, or answered what cannot be used
    invalidToken,  // the ID token does not carry this attempt's nonce
    network,       // the login page could not be loaded
};

// The case name, for events.
constexpr std::u16string_view caseName(AccountError value)
{
    switch (value) {
    case AccountError::notConfigured:
        return u"notConfigured";
    case AccountError::cancelled:
        return u"cancelled";
    case AccountError::loginFailed:
        return u"loginFailed";
    case AccountError::invalidToken:
        return u"invalidToken";
    case AccountError::network:
        return u"network";
    }
    return {};
}

} // namespace wexora
