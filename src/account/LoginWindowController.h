#pragma once

#include "account/WebAuthenticator.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace wexora {

class Clock;
class LoginLoadingView;

// One sign-in window: the identity provider's pages in a browser view of their own (off the record, so
// no cookie or storage outlives the window or meets the application's other web views), held until the
// page is redirected to the callback address. The redirect is caught here, inside the window, and never
// handed to another application. The page can be loaded ahead in a host that is never shown.
//
// Every way the window ends (callback, failed load, the user closing it, cancel) goes through finish(),
// which delivers one result and clears the completion first, so it is delivered exactly once.
class LoginWindowController final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(WebAuthenticator::Result)>;
    // Opens an address in the user's own browser (links that ask for a new window).
    using ExternalOpener = std::function<void(const QUrl&)>;

    enum class Decision { allow, cancel, callback };

    static QString windowTitle() { return QStringLiteral("登录Wexora"); }
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 640;
    static constexpr int kMinimumWidth = 380;
    static constexpr int kMinimumHeight = 520;
    static constexpr std::chrono::milliseconds kProbeInterval{300};
    static constexpr std::chrono::milliseconds kProbeDeadline{30'000};
    static constexpr std::chrono::milliseconds kLoadTimeout{60'000};

    // `clock` must outlive the controller.
    LoginWindowController(QString callbackScheme, const Clock& clock, ExternalOpener openExternal,
                          QObject* parent = nullptr);
    ~LoginWindowController() override;

    // What the window does with a main-frame navigation to `url`.
    static Decision decide(const QUrl& url, const QString& callbackScheme);
    // Scheme equal without case, host "auth" without case, path exactly "/callback".
    static bool isCallback(const QUrl& url, const QString& callbackScheme);

    void load(const QUrl& url);
    // Moves the page into a host that is never shown, to load there ahead of time.
    void preload(const QUrl& url);
    // Installs the completion (an earlier one is dropped uncalled), moves the page into the window and
    // shows it in the middle of the screen.
    void present(Completion onFinish);
    void finish(WebAuthenticator::Result result);
    void cancel() { finish(std::unexpected(AccountError::cancelled)); }
    // Drops the completion uncalled and closes everything (a prepared page thrown away).
    void discard();

    // The loading cover's probe: one step, and the timer that repeats it.
    void startLoadingWatch();
    void probe();
    // The first page has not arrived within its time-out: a failed load, as a refused connection is.
    void loadTimedOut();

    bool loadFailed() const { return m_loadFailed; }
    bool isPreloaded() const { return m_preloadHost != nullptr; }
    bool hasCompletion() const { return static_cast<bool>(m_onFinish); }
    bool isOverlayShown() const;
    bool isWatching() const { return m_watch.isActive(); }
    QWidget* window() const { return m_window.get(); }
    QWidget* content() const { return m_content; }
    QWebEngineView* view() const { return m_view; }
    QWebEnginePage* page() const;
    QWebEngineProfile* profile() const { return m_profile; }

signals:
    // A main-frame navigation was cancelled by the policy (for tests and diagnostics; carries no query).
    void navigationCancelled();

private:
    class Page;
    friend class Page;

    bool acceptNavigation(const QUrl& url, bool isMainFrame);
    // The callback address ends the window, on the next turn of the event loop.
    void finishOnNextTurn(const QUrl& url);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void newWindowRequested(QWebEngineNewWindowRequest& request);
    void closePreloadHost();
    void stopEverything();
    void removeOverlay();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString m_callbackScheme;
    const Clock& m_clock;
    ExternalOpener m_openExternal;
    Completion m_onFinish;
    bool m_loadFailed = false;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_preloadHost;
    QWidget* m_content = nullptr; // owned by the window or the preload host
    QPointer<LoginLoadingView> m_loadingView;
    QWebEngineView* m_view = nullptr;
    // Deleted after the page (declared first: destroyed last).
    QWebEngineProfile* m_profile = nullptr;
    QTimer m_watch;
    QTimer m_loadTimeout;
    bool m_firstLoadEnded = false;
    qint64 m_watchDeadline = 0;
    quint64 m_watchGeneration = 0;
};

} // namespace wexora
