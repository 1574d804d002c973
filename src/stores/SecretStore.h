#pragma once

#include <QtCore/QString>

#include <expected>
#include <optional>

namespace wexora {

enum class SecretStoreError {
    unavailable, // the store could not be reached, is locked, or refused the operation
    undecodable, // an item exists under the name but its data is not UTF-8 text
};

// Named text secrets kept out of the plain preferences. A read tells three outcomes apart: the text, "no
// such secret" (an empty optional), and a failure; callers must not treat a failure as an absent secret
// (overwriting what they could not read would lose it). Failures are reported, never the secret itself.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::expected<std::optional<QString>, SecretStoreError> get(const QString& name) = 0;
    // Stores the text under the name, replacing any earlier one.
    virtual std::expected<void, SecretStoreError> set(const QString& text, const QString& name) = 0;
    // Removes the secret of that name; removing an absent one succeeds.
    virtual std::expected<void, SecretStoreError> remove(const QString& name) = 0;
};

// "unavailable" / "undecodable", for logs.
QString toString(SecretStoreError error);

} // namespace wexora
