#include "account/AccountError.h"

namespace wexora {

QString toString(AccountError error)
{
    switch (error) {
    case AccountError::notConfigured:
        return QStringLiteral("notConfigured");
    case AccountError::cancelled:
        return QStringLiteral("cancelled");
    case AccountError::loginFailed:
        return QStringLiteral("loginFailed");
    case AccountError::invalidToken:
        return QStringLiteral("invalidToken");
    case AccountError::network:
        return QStringLiteral("network");
    }
    return {};
}

} // namespace wexora
