#pragma once

#include "design/Skin.h"
#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace wexora {

// What the cool-check card shows and the five things its buttons ask for. The owner (the send guard, or the
// Feishu review) writes it on the main thread; views only read it and call the callbacks.
class NativeCoolCheckModel : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { blocked, noSuggestion, feishuReview, hidden, restored, feishuApproved };
        Kind kind = Kind::hidden;
        QString original;                  // blocked, noSuggestion, feishuReview
        std::optional<QString> suggestion; // feishuReview
        QList<ToneTag> tags;               // blocked, noSuggestion, feishuReview

        static State blocked(QString original, QList<ToneTag> tags) { return {Kind::blocked, original, {}, tags}; }
        static State noSuggestion(QString original, QList<ToneTag> tags)
        {
            return {Kind::noSuggestion, original, {}, tags};
        }
        static State feishuReview(QString original, std::optional<QString> suggestion, QList<ToneTag> tags)
        {
            return {Kind::feishuReview, original, suggestion, tags};
        }
        static State hidden() { return {}; }
        static State restored() { return {Kind::restored, {}, {}, {}}; }
        static State feishuApproved() { return {Kind::feishuApproved, {}, {}, {}}; }
        bool operator==(const State&) const = default;
    };

    explicit NativeCoolCheckModel(QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const Skin& skin() const { return m_skin; }
    bool thinking() const { return m_thinking; }
    const std::optional<QString>& reviewNote() const { return m_reviewNote; }

    // Each announces changed() only when the value differs.
    void setState(const State& state);
    void setSkin(const Skin& skin);
    void setThinking(bool thinking);
    void setReviewNote(const std::optional<QString>& note);

    std::function<void()> onUseSuggestion = [] {};
    std::function<void()> onEditMore = [] {};
    std::function<void()> onRestore = [] {};
    std::function<void()> onRant = [] {};
    std::function<void()> onSendOriginal = [] {};

signals:
    void changed();

private:
    State m_state;
    Skin m_skin = Skin::glassLight();
    bool m_thinking = false;
    std::optional<QString> m_reviewNote;
};

} // namespace wexora
