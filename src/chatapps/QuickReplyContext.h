#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <functional>

namespace wexora {

// The result of putting a reply into a chat client's composer: refused with the text to show, or filled.
struct PutBackOutcome {
    enum class Kind { refused, filled };
    Kind kind = Kind::filled;
    QString text; // the refusal, shown unchanged

    static PutBackOutcome refused(QString why) { return {Kind::refused, std::move(why)}; }
    static PutBackOutcome filled() { return {Kind::filled, {}}; }
    bool operator==(const PutBackOutcome&) const = default;
};

// What the quick reply works on: where the message came from, the conversation, the message, and
// (when the client's composer was found) the action that puts the reply back into it.
struct QuickReplyContext {
    QString sourceLabel;
    QString conversationTitle;
    QString original;
    std::function<QCoro::Task<PutBackOutcome>(QString text)> putBack;
};

} // namespace wexora
