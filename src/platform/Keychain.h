#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <expected>
#include <optional>

namespace wexora {

enum class KeychainError {
    failed, // the keyring could not be reached, is locked, or refused the operation
};

// What a read found: the item's data, or none when there is no such item. A struct rather than a bare
// optional because g++ 12 cannot instantiate a QCoro task of std::expected<std::optional<QByteArray>, …>
// (QByteArray's comparison with nullptr and std::expected's comparison operator recurse).
struct KeychainItem {
    std::optional<QByteArray> data;

    bool operator==(const KeychainItem&) const = default;
};

// Generic-password items addressed by (service, account). Every call is a coroutine on the main thread that
// waits for the keyring without blocking or spinning an event loop of its own. Calls on one keychain are
// answered one at a time in the order they were made, so a call made while another is in flight (from a
// timer, say) waits for it rather than overtaking it. Arguments are copied; the keychain must outlive its calls.
class Keychain {
public:
    // The item (with no data when no such item exists), or an error when it could not be read.
    using ReadResult = std::expected<KeychainItem, KeychainError>;
    using Result = std::expected<void, KeychainError>;

    virtual ~Keychain() = default;
    virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;
    // Creates or replaces the item.
    virtual QCoro::Task<Result> write(QString service, QString account, QByteArray data) = 0;
    // Removing an absent item succeeds.
    virtual QCoro::Task<Result> remove(QString service, QString account) = 0;
};

} // namespace wexora
