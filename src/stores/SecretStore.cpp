#include "stores/SecretStore.h"

namespace wexora {

QString toString(SecretStoreError error)
{
    switch (error) {
    case SecretStoreError::unavailable:
        return QStringLiteral("unavailable");
    case SecretStoreError::undecodable:
        return QStringLiteral("undecodable");
    }
    return {};
}

} // namespace wexora
