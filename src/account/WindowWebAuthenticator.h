#pragma once

#include "account/LoginWindowController.h"
#include "account/WebAuthenticator.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

namespace wexora {

class Clock;

// The login window as the account's WebAuthenticator: at most one window shown (a newer authenticate
// cancels the older), at most one page loaded ahead, reused when the sign-in asks for the same URL.
// Main thread only.
class WindowWebAuthenticator final : public QObject, public WebAuthenticator {
    Q_OBJECT

public:
    // `clock` must outlive the authenticator. `openExternal` opens https links that ask for a new window
    // in the user's browser (the desktop's default when none is given).
    explicit WindowWebAuthenticator(const Clock& clock, LoginWindowController::ExternalOpener openExternal = {},
                                    QObject* parent = nullptr);
    ~WindowWebAuthenticator() override;

    QCoro::Task<Result> authenticate(QUrl url, QString callbackScheme) override;
    void prepare(const QUrl& url, const QString& callbackScheme) override;
    void discardPrepared() override;
    void cancelAuthentication() override;

    LoginWindowController* current() const { return m_current.get(); }
    LoginWindowController* preparedController() const { return m_prepared ? m_prepared->controller.get() : nullptr; }
    std::optional<QUrl> preparedURL() const { return m_prepared ? std::optional<QUrl>(m_prepared->url) : std::nullopt; }

private:
    struct Prepared {
        QUrl url;
        std::unique_ptr<LoginWindowController> controller;
    };
    struct Waiter;

    std::unique_ptr<LoginWindowController> makeController(const QString& callbackScheme);
    // A controller that ended is deleted on a later turn: it may be inside one of its own callbacks.
    static void retire(std::unique_ptr<LoginWindowController> controller);

    const Clock& m_clock;
    LoginWindowController::ExternalOpener m_openExternal;
    std::unique_ptr<LoginWindowController> m_current;
    std::optional<Prepared> m_prepared;
};

} // namespace wexora
