#pragma once

#include "base/EnumNames.h"

#include <QCoro/QCoroTask>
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
//
// Every call is a coroutine on the main thread; nothing in it spins an event loop, so no other code runs
// inside a call. Calls on one store are answered one at a time in the order they were made: a call made
// while another is in flight (from a timer, say) waits for it, and then sees what it left. Arguments are
// copied; the store must outlive its calls.
class SecretStore {
public:
    // The text; an empty optional when there is no such secret; an error when it could not be read.
    using ReadResult = std::expected<std::optional<QString>, SecretStoreError>;
    using Result = std::expected<void, SecretStoreError>;

    virtual ~SecretStore() = default;

    virtual QCoro::Task<ReadResult> get(QString name) = 0;
    // Stores the text under the name, replacing any earlier one.
    virtual QCoro::Task<Result> set(QString text, QString name) = 0;
    // Removes the secret of that name; removing an absent one succeeds.
    virtual QCoro::Task<Result> remove(QString name) = 0;
};

// "unavailable" / "undecodable", for logs.
constexpr std::u16string_view caseName(SecretStoreError value)
{
    switch (value) {
    case SecretStoreError::unavailable:
        return u"unavailable";
    case SecretStoreError::undecodable:
        return u"undecodable";
    }
    return {};
}

} // namespace wexora
