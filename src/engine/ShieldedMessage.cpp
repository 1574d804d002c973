#include "engine/ShieldedMessage.h"

namespace wexora {

ShieldedMessage::Outcome ShieldedMessage::Outcome::softened(std::optional<QString> text, QStringList points)
{
    return Outcome(Softened{std::move(text), std::move(points)});
}

ShieldedMessage::Outcome ShieldedMessage::Outcome::unsafe(FaithfulnessFailure failure)
{
    return Outcome(Unsafe{failure});
}

ShieldedMessage::Outcome ShieldedMessage::Outcome::nonText(QString kind)
{
    return Outcome(NonText{std::move(kind)});
}

ShieldedMessage::Outcome ShieldedMessage::Outcome::clean()
{
    return Outcome(Clean{});
}

ShieldedMessage::Outcome ShieldedMessage::Outcome::pending()
{
    return Outcome(Pending{});
}

ShieldedMessage::Outcome ShieldedMessage::Outcome::serviceUnavailable()
{
    return Outcome(ServiceUnavailable{});
}

QString ShieldedMessage::Outcome::describe() const
{
    QString result = toString(kind());
    if (const Softened* softened = asSoftened()) {
        result += QStringLiteral("(text: ");
        result += softened->text ? QStringLiteral("\"%1\"").arg(*softened->text) : QStringLiteral("none");
        result += QStringLiteral(", points: [");
        for (qsizetype i = 0; i < softened->points.size(); ++i)
            result += (i > 0 ? QStringLiteral(", \"") : QStringLiteral("\"")) + softened->points[i] + u'"';
        result += QStringLiteral("])");
    } else if (const Unsafe* unsafe = asUnsafe()) {
        result += QStringLiteral("(%1)").arg(toString(unsafe->failure));
    } else if (const NonText* nonText = asNonText()) {
        result += QStringLiteral("(%1)").arg(nonText->kind);
    }
    return result;
}

} // namespace wexora
