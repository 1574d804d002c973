#include "overlay/NativeShieldControllerState.h"

namespace wexora {

namespace {

QString keyOfCardId(const QString& id)
{
    const QStringList parts = id.split(QLatin1Char('#'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

} // namespace

// MARK: card actions

void NativeShieldController::State::wireModel()
{
    QPointer<NativeShieldController> self(&q);
    const auto guarded = [self](auto action) {
        return [self, action](auto... args) {
            if (self)
                action(*self->d, args...);
        };
    };
    NativeShieldModel::Callbacks m;
    m.onPeek = guarded([](State& s, const QString& id) { s.peek(id); });
    m.onFold = guarded([](State& s, const QString& id) { s.fold(id); });
    m.onProtect = guarded([](State& s) { s.protect(); });
    m.onUnprotect = guarded([](State& s) { s.unprotect(); });
    m.onPause = guarded([](State& s) {
        if (s.session)
            s.session->pause(1.0);
        s.q.render();
    });
    m.onResume = guarded([](State& s) {
        if (s.session)
            s.session->resume();
        s.q.render();
    });
    m.onLevel = guarded([](State& s, SoftenLevel level) { s.setLevel(level); });
    m.onCoolCheck = guarded([](State& s, bool on) {
        if (ShieldStore* store = s.store())
            store->updateSettings([on](ShieldSettings& settings) { settings.coolCheck = on; });
        s.model->setCoolCheck(on);
    });
    m.onPresentationPause = guarded([](State& s, bool on) { s.setPresentationPause(on); });
    m.onSpeaks = guarded([](State& s, bool on) {
        if (ShieldStore* store = s.store())
            store->updateSettings([on](ShieldSettings& settings) { settings.wexoraSpeaks = on; });
        if (!on)
            s.clearNudge();
    });
    m.onOpenApp = guarded([](State& s) {
        if (s.q.onOpenApp)
            s.q.onOpenApp();
    });
    m.onManageChats = guarded([](State& s) {
        if (s.q.onManageChats)
            s.q.onManageChats();
    });
    m.onRant = guarded([](State& s) {
        if (s.lastSnapshot && s.q.onRant)
            s.q.onRant(s.app, s.lastSnapshot->title);
    });
    model->setCallbacks(std::move(m));
}

void NativeShieldController::State::peek(const QString& id)
{
    revealed.insert(keyOfCardId(id), now());
    if (session)
        session->store().stats().recordPeek();
    logEvent(QStringLiteral("peek"));
    q.render();
}

void NativeShieldController::State::fold(const QString& id)
{
    revealed.remove(keyOfCardId(id));
    q.render();
}

void NativeShieldController::State::protect()
{
    if (!lastSnapshot || !session)
        return;
    bool group = false;
    for (const ConversationMessage& message : lastSnapshot->messages)
        group = group || message.sender.has_value();
    session->store().addChat(lastSnapshot->title, group ? ProtectedChat::Kind::group : ProtectedChat::Kind::direct,
                             chatSourceOf());
    logEvent(QStringLiteral("protect"));
    q.render();
}

void NativeShieldController::State::unprotect()
{
    if (!lastSnapshot)
        return;
    if (session)
        session->store().removeChat(lastSnapshot->title, chatSourceOf());
    q.render();
}

void NativeShieldController::State::updateChatInFront(const std::function<void(ProtectedChat&)>& change)
{
    if (!lastSnapshot)
        return;
    if (ShieldStore* s = store()) {
        if (auto chat = s->protectedChat(lastSnapshot->title, chatSourceOf())) {
            change(*chat);
            s->updateChat(*chat);
        }
    }
    q.render();
}

void NativeShieldController::State::setLevel(SoftenLevel level)
{
    updateChatInFront([level](ProtectedChat& chat) { chat.level = level; });
}

void NativeShieldController::State::setPresentationPause(bool on)
{
    updateChatInFront([on](ProtectedChat& chat) { chat.pauseWhilePresenting = on; });
}

void NativeShieldController::State::setFloatingPetEnabled(bool on)
{
    if (ShieldStore* s = store())
        s->updateSettings([on](ShieldSettings& settings) { settings.wexoraFloatingPetEnabled = on; });
}

} // namespace wexora
