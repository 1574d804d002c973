#include "account/WindowWebAuthenticator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>

#include <coroutine>

namespace wexora {

// Where the result of a shown window meets the sign-in that awaits it: filled once, resumed once.
struct WindowWebAuthenticator::Waiter {
    std::optional<WebAuthenticator::Result> result;
    std::coroutine_handle<> handle;

    struct Awaiter {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };
};

WindowWebAuthenticator::WindowWebAuthenticator(const Clock& clock, LoginWindowController::ExternalOpener openExternal,
                                               QObject* parent)
    : QObject(parent), m_clock(clock), m_openExternal(std::move(openExternal))
{
    if (!m_openExternal)
        m_openExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

WindowWebAuthenticator::~WindowWebAuthenticator()
{
    discardPrepared();
    if (m_current)
        m_current->cancel();
}

std::unique_ptr<LoginWindowController> WindowWebAuthenticator::makeController(const QString& callbackScheme)
{
    return std::make_unique<LoginWindowController>(callbackScheme, m_clock, m_openExternal);
}

void WindowWebAuthenticator::retire(std::unique_ptr<LoginWindowController> controller)
{
    if (controller)
        controller.release()->deleteLater();
}

QCoro::Task<WebAuthenticator::Result> WindowWebAuthenticator::authenticate(QUrl url, QString callbackScheme)
{
    // The window already waiting loses to this one.
    if (m_current) {
        LoginWindowController* earlier = m_current.get();
        earlier->cancel();
    }

    std::unique_ptr<LoginWindowController> controller;
    if (m_prepared && m_prepared->url == url && !m_prepared->controller->loadFailed()) {
        controller = std::move(m_prepared->controller);
        m_prepared.reset();
    } else {
        discardPrepared();
        controller = makeController(callbackScheme);
        controller->load(url);
    }
    m_current = std::move(controller);
    LoginWindowController* shown = m_current.get();

    auto waiter = std::make_shared<Waiter>();
    QPointer<WindowWebAuthenticator> self(this);
    shown->present([self, shown, waiter](WebAuthenticator::Result result) {
        if (self && self->m_current.get() == shown)
            retire(std::move(self->m_current));
        waiter->result = std::move(result);
        if (auto handle = std::exchange(waiter->handle, nullptr)) {
            // Resume on a later turn: the window is still inside the engine's callback here.
            QMetaObject::invokeMethod(
                qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    });
    Waiter::Awaiter awaiter{waiter};
    co_await awaiter;
    WebAuthenticator::Result result = *waiter->result;
    co_return result;
}

void WindowWebAuthenticator::prepare(const QUrl& url, const QString& callbackScheme)
{
    discardPrepared();
    auto controller = makeController(callbackScheme);
    controller->preload(url);
    m_prepared = Prepared{url, std::move(controller)};
}

void WindowWebAuthenticator::discardPrepared()
{
    if (!m_prepared)
        return;
    m_prepared->controller->discard();
    retire(std::move(m_prepared->controller));
    m_prepared.reset();
}

void WindowWebAuthenticator::cancelAuthentication()
{
    // finish() closes the window and resumes the waiting sign-in with cancelled.
    if (m_current)
        m_current->cancel();
}

} // namespace wexora
