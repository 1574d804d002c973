#include "backend/BackendError.h"

using namespace Qt::StringLiterals;

namespace wexora {

bool BackendError::operator==(const BackendError& other) const
{
    if (kind != other.kind)
        return false;
    if (kind != Kind::server)
        return true;
    return status == other.status && code == other.code;
}

QString toString(const BackendError& error)
{
    switch (error.kind) {
    case BackendError::Kind::server:
        return u"server(%1, %2)"_s.arg(error.status).arg(error.code.value_or(u"-"_s));
    case BackendError::Kind::network:
        return u"network"_s;
    case BackendError::Kind::signedOut:
        return u"signedOut"_s;
    case BackendError::Kind::decoding:
        return u"decoding"_s;
    case BackendError::Kind::upgradeRequired:
        return u"upgradeRequired"_s;
    }
    return {};
}

} // namespace wexora
