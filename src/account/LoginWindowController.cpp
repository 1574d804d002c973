#include "account/LoginWindowController.h"

#include "account/LoginLoadingView.h"
#include "platform/BrowserApplicationName.h"
#include "platform/Clock.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtNetwork/QHostAddress>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineNewWindowRequest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wexora {

// The page of the login window: every navigation goes through the window's policy.
class LoginWindowController::Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, LoginWindowController& owner, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(owner)
    {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return m_owner.acceptNavigation(url, isMainFrame);
    }
    // A page never gets a second view: new-window requests are answered in newWindowRequested.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    LoginWindowController& m_owner;
};

namespace {

// A host that exists and lays the page out at the window's size, yet is never put on any screen.
std::unique_ptr<QWidget> makePreloadHost()
{
    auto host = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->setAttribute(Qt::WA_TransparentForMouseEvents);
    host->resize(LoginWindowController::kWidth, LoginWindowController::kHeight);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return host;
}

void adopt(QWidget& parent, QWidget& content)
{
    content.setParent(&parent);
    parent.layout()->addWidget(&content);
    content.show();
}

} // namespace

LoginWindowController::LoginWindowController(QString callbackScheme, const Clock& clock, ExternalOpener openExternal,
                                             QObject* parent)
    : QObject(parent),
      m_callbackScheme(std::move(callbackScheme)),
      m_clock(clock),
      m_openExternal(std::move(openExternal))
{
    // Off the record: nothing of the sign-in survives the window or is shared with other views.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpUserAgent(m_profile->httpUserAgent() + u' ' + browserApplicationName());
    m_profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(windowTitle());
    m_window->resize(kWidth, kHeight);
    m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* windowLayout = new QVBoxLayout(m_window.get());
    windowLayout->setContentsMargins(0, 0, 0, 0);
    m_window->installEventFilter(this);

    m_content = new QWidget(m_window.get());
    m_content->resize(kWidth, kHeight);
    auto* stack = new QStackedLayout(m_content);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_view = new QWebEngineView(m_content);
    auto* page = new Page(m_profile, *this, m_view);
    m_view->setPage(page);
    m_loadingView = new LoginLoadingView(m_content);
    stack->addWidget(m_view);
    stack->addWidget(m_loadingView);
    // The cover lies above the page.
    stack->setCurrentWidget(m_loadingView);
    m_loadingView->raise();
    windowLayout->addWidget(m_content);

    connect(page, &QWebEnginePage::loadingChanged, this, &LoginWindowController::loadingChanged);
    connect(page, &QWebEnginePage::newWindowRequested, this, &LoginWindowController::newWindowRequested);
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(kLoadTimeout);
    connect(&m_loadTimeout, &QTimer::timeout, this, &LoginWindowController::loadTimedOut);
    m_watch.setInterval(kProbeInterval);
    connect(&m_watch, &QTimer::timeout, this, &LoginWindowController::probe);
}

LoginWindowController::~LoginWindowController()
{
    m_watch.stop();
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_view) {
        m_view->page()->disconnect(this);
        m_view->stop();
    }
    // The page goes with its view; the view with the content, wherever it lives now.
    delete m_content;
    m_content = nullptr;
}

QWebEnginePage* LoginWindowController::page() const
{
    return m_view ? m_view->page() : nullptr;
}

bool LoginWindowController::isCallback(const QUrl& url, const QString& callbackScheme)
{
    return url.scheme().compare(callbackScheme, Qt::CaseInsensitive) == 0 && url.host().toLower() == "auth"_L1 &&
           url.path() == "/callback"_L1;
}

LoginWindowController::Decision LoginWindowController::decide(const QUrl& url, const QString& callbackScheme)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return Decision::cancel;
    if (isCallback(url, callbackScheme))
        return Decision::callback;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https"_L1 || scheme == "about"_L1)
        return Decision::allow;
    if (scheme == "http"_L1) {
        const QString host = url.host();
        return host == "localhost"_L1 || host == "127.0.0.1"_L1 ? Decision::allow : Decision::cancel;
    }
    return Decision::cancel;
}

bool LoginWindowController::acceptNavigation(const QUrl& url, bool isMainFrame)
{
    if (!isMainFrame)
        return true;
    switch (decide(url, m_callbackScheme)) {
    case Decision::allow:
        return true;
    case Decision::callback: {
        finishOnNextTurn(url);
        emit navigationCancelled();
        return false;
    }
    case Decision::cancel:
        emit navigationCancelled();
        return false;
    }
    return false;
}

void LoginWindowController::finishOnNextTurn(const QUrl& url)
{
    // The engine is inside its navigation or load here; finishing tears the page down.
    QPointer<LoginWindowController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, url] {
            if (self)
                self->finish(url);
        },
        Qt::QueuedConnection);
}

void LoginWindowController::loadingChanged(const QWebEngineLoadingInfo& info)
{
    // The engine hands neither a redirect nor a link to an unknown scheme to the navigation policy; it
    // reports the main frame's load of that address as stopped instead (the scheme is never handed to
    // another application). That main-frame load is the callback.
    if (isCallback(info.url(), m_callbackScheme)) {
        finishOnNextTurn(info.url());
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
        info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        m_firstLoadEnded = true;
        m_loadTimeout.stop();
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // Only a page that could not be fetched ends the window; an aborted load (the policy's own cancel,
    // a newer navigation) and the engine's internal errors do not, and an HTTP error page is a page.
    const auto domain = info.errorDomain();
    const bool fetchFailed = domain == QWebEngineLoadingInfo::ConnectionErrorDomain ||
                             domain == QWebEngineLoadingInfo::CertificateErrorDomain ||
                             domain == QWebEngineLoadingInfo::DnsErrorDomain;
    constexpr int kAborted = -3;
    if (!fetchFailed || info.errorCode() == kAborted)
        return;
    m_loadFailed = true;
    finish(std::unexpected(AccountError::network));
}

void LoginWindowController::newWindowRequested(QWebEngineNewWindowRequest& request)
{
    // Never a second view. While the window is shown, an https link for a new window goes to the user's
    // own browser; anything else, and everything while preloaded, is dropped.
    const QUrl url = request.requestedUrl();
    if (m_onFinish && url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 && m_openExternal)
        m_openExternal(url);
}

void LoginWindowController::load(const QUrl& url)
{
    m_firstLoadEnded = false;
    m_loadTimeout.start();
    m_view->page()->load(url);
    startLoadingWatch();
}

void LoginWindowController::loadTimedOut()
{
    if (m_firstLoadEnded)
        return;
    m_loadTimeout.stop();
    m_loadFailed = true;
    m_view->stop();
    finish(std::unexpected(AccountError::network));
}

void LoginWindowController::preload(const QUrl& url)
{
    m_preloadHost = makePreloadHost();
    adopt(*m_preloadHost, *m_content);
    m_preloadHost->show(); // "shown" to Qt only: WA_DontShowOnScreen keeps it off every screen
    load(url);
}

void LoginWindowController::present(Completion onFinish)
{
    m_onFinish = std::move(onFinish);
    closePreloadHost();
    adopt(*m_window, *m_content);
    const QWidget* active = QApplication::activeWindow();
    QScreen* screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect visible = screen->availableGeometry();
        const QSize size(std::min(m_window->width(), visible.width()), std::min(m_window->height(), visible.height()));
        m_window->resize(size);
        m_window->move(visible.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void LoginWindowController::finish(WebAuthenticator::Result result)
{
    if (!m_onFinish)
        return;
    Completion completion = std::exchange(m_onFinish, nullptr);
    stopEverything();
    completion(std::move(result));
}

void LoginWindowController::discard()
{
    m_onFinish = nullptr;
    stopEverything();
}

void LoginWindowController::stopEverything()
{
    m_watch.stop();
    m_loadTimeout.stop();
    ++m_watchGeneration;
    // Closing the window below is not the user closing it.
    m_window->removeEventFilter(this);
    m_view->page()->disconnect(this);
    m_view->stop();
    closePreloadHost();
    m_window->hide();
}

void LoginWindowController::closePreloadHost()
{
    if (!m_preloadHost)
        return;
    m_content->setParent(nullptr);
    m_content->setParent(m_window.get());
    m_window->layout()->addWidget(m_content);
    m_preloadHost.reset();
}

bool LoginWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        cancel();
    return QObject::eventFilter(watched, event);
}

void LoginWindowController::startLoadingWatch()
{
    ++m_watchGeneration;
    m_watchDeadline =
        m_clock.monotonicNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(kProbeDeadline).count();
    m_watch.start();
}

void LoginWindowController::probe()
{
    if (!m_loadingView || !m_view)
        return;
    if (m_clock.monotonicNanoseconds() >= m_watchDeadline) {
        removeOverlay();
        return;
    }
    QPointer<LoginWindowController> self(this);
    const quint64 generation = m_watchGeneration;
    m_view->page()->runJavaScript(u"[...document.querySelectorAll('button, input')].some(e => e.offsetWidth > 0)"_s,
                                  [self, generation](const QVariant& result) {
                                      if (!self || self->m_watchGeneration != generation)
                                          return;
                                      if (result.typeId() == QMetaType::Bool && result.toBool()) {
                                          // The user can act on the page: it has arrived, even while a slow
                                          // part of it still loads, and must not be timed out under them.
                                          self->m_firstLoadEnded = true;
                                          self->m_loadTimeout.stop();
                                          self->removeOverlay();
                                      }
                                  });
}

void LoginWindowController::removeOverlay()
{
    m_watch.stop();
    ++m_watchGeneration;
    if (m_loadingView) {
        m_loadingView->hide();
        m_loadingView->deleteLater();
        m_loadingView = nullptr;
    }
}

bool LoginWindowController::isOverlayShown() const
{
    return m_loadingView != nullptr;
}

} // namespace wexora
