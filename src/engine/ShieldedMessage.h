#pragma once

#include "base/EnumNames.h"
#include "engine/FaithfulnessFailure.h"
#include "engine/FeishuRichContent.h"
#include "engine/MessageDirection.h"
#include "engine/ThornAnalysis.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

namespace wexora {

// One chat message as the shield shows it; identified by `id`, equal over all fields.
struct ShieldedMessage {
    // What the shield shows in place of the message. The engine produces softened, unsafe, clean
    // and serviceUnavailable; the callers set pending while they wait and nonText for messages
    // without text.
    class Outcome {
    public:
        enum class Kind { softened, unsafe, nonText, clean, pending, serviceUnavailable };

        // The softened message (none at the points level) and the main points.
        struct Softened {
            std::optional<QString> text;
            QStringList points;
            bool operator==(const Softened&) const = default;
        };
        // No rewrite could be trusted: the message is shown unchanged, with the reason.
        struct Unsafe {
            FaithfulnessFailure failure = FaithfulnessFailure::noRewrite;
            bool operator==(const Unsafe&) const = default;
        };
        // A message without text, such as an image, file or card.
        struct NonText {
            QString kind;
            bool operator==(const NonText&) const = default;
        };
        struct Clean {
            bool operator==(const Clean&) const = default;
        };
        struct Pending {
            bool operator==(const Pending&) const = default;
        };
        // The message looks thorny but the service could not be reached.
        struct ServiceUnavailable {
            bool operator==(const ServiceUnavailable&) const = default;
        };

        // Alternatives in the order of Kind.
        using Value = std::variant<Softened, Unsafe, NonText, Clean, Pending, ServiceUnavailable>;

        Outcome() = default; // clean
        Outcome(Value value) : m_value(std::move(value)) {}

        static Outcome softened(std::optional<QString> text, QStringList points);
        static Outcome unsafe(FaithfulnessFailure failure);
        static Outcome nonText(QString kind);
        static Outcome clean();
        static Outcome pending();
        static Outcome serviceUnavailable();

        Kind kind() const { return static_cast<Kind>(m_value.index()); }
        const Value& value() const { return m_value; }
        // The payload when the outcome is of that case, else null.
        const Softened* asSoftened() const { return std::get_if<Softened>(&m_value); }
        const Unsafe* asUnsafe() const { return std::get_if<Unsafe>(&m_value); }
        const NonText* asNonText() const { return std::get_if<NonText>(&m_value); }

        // The case name with its payload, for diagnostics and test failure messages.
        QString describe() const;

        bool operator==(const Outcome&) const = default;

    private:
        Value m_value = Clean{};
    };

    QString id;
    QString original; // as received, without the chat client's edited marker
    std::optional<QString> sender;
    MessageDirection direction = MessageDirection::unknown;
    ThornAnalysis analysis;
    Outcome outcome;
    bool edited = false;
    std::optional<QString> day; // the day label shown above the message
    std::optional<FeishuRichContent> rich;

    bool operator==(const ShieldedMessage&) const = default;
};

constexpr std::u16string_view caseName(ShieldedMessage::Outcome::Kind value)
{
    switch (value) {
    case ShieldedMessage::Outcome::Kind::softened:
        return u"softened";
    case ShieldedMessage::Outcome::Kind::unsafe:
        return u"unsafe";
    case ShieldedMessage::Outcome::Kind::nonText:
        return u"nonText";
    case ShieldedMessage::Outcome::Kind::clean:
        return u"clean";
    case ShieldedMessage::Outcome::Kind::pending:
        return u"pending";
    case ShieldedMessage::Outcome::Kind::serviceUnavailable:
        return u"serviceUnavailable";
    }
    return {};
}

} // namespace wexora
