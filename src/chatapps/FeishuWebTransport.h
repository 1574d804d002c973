#pragma once

#include "base/LogLevel.h"
#include "chatapps/FeishuAuthDebouncer.h"
#include "chatapps/FeishuAuthState.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuScriptEvaluation.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEnginePage>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

namespace wexora {

class Clock;
class EventLog;
class OffscreenWebView;
class WebDataStore;
class WebPage;

// The transport's waits; tests shorten them.
struct FeishuWebTransportTiming {
    std::chrono::milliseconds hintsInterval{1000};
    std::chrono::milliseconds scriptTimeout{feishuscript::kTimeout};
    std::chrono::milliseconds retryDelay{5000};
    std::chrono::milliseconds loadTimeout{60000};
};

// Runs the Feishu web client, signed in with the user's own account, in one offscreen browser page with
// the transport script injected, so the shield session can read the feed and the open conversation
// without the user looking at it. It works out the page's sign-in state every second and after every
// navigation, keeps followed links from leading the page away from the messenger, and recovers from failed
// loads and a crashed page process. Main thread only.
//
// Nobody can click in the offscreen page, so anything it would hand to the desktop (links leaving the
// messenger, new windows, app and mail links) was made by a script: such hand-offs are cancelled and
// logged with their scheme, never opened.
class FeishuWebTransport : public QObject {
    Q_OBJECT

public:
    using Timing = FeishuWebTransportTiming;

    // The messenger page of the service's mainland edition.
    static QUrl defaultMessengerAddress();

    // Makes no page, window or timer yet. `dataStore`, `log` and `clock` must outlive the transport.
    FeishuWebTransport(WebDataStore& dataStore, EventLog& log, QUrl messengerAddress = defaultMessengerAddress(),
                       Timing timing = Timing{}, const Clock* clock = nullptr, QObject* parent = nullptr);
    ~FeishuWebTransport() override;

    FeishuAuthState authState() const { return m_authState; }
    // The messenger page this transport loads.
    const QUrl& messengerAddress() const { return m_messengerAddress; }
    int lastExtractCount() const { return m_lastExtractCount; }
    // Called after every change of authState.
    std::function<void(FeishuAuthState)> onAuthStateChanged;

    // The page, made by ensureWebView; none before.
    WebPage* webView() const { return m_page.get(); }
    OffscreenWebView* offscreenWindow() const { return m_window.get(); }
    bool isRetryScheduled() const { return m_retryScheduled; }

    // Makes the page, its window and the page-hints timer on the first call; returns the page.
    WebPage* ensureWebView();
    // Loads `address` unless the page already shows a page of the service (a sign-in page included).
    void loadMessenger(const QUrl& address);
    // A plain load (with the 60 s time-out) in the page, made first when needed; unlike loadMessenger it also
    // replaces a page of the service, and logs nothing.
    void load(const QUrl& address);
    // Blanks the page, forgets the sign-in state and removes every website data type; `completion` runs
    // once the data are gone, also when the transport was deleted meanwhile.
    void clearWebsiteData(std::function<void()> completion);
    // Evaluates `script` as is (no time-out) and hands its JSON object's fields over as texts; an empty map
    // for any other answer.
    void probePage(const QString& script, std::function<void(QMap<QString, QString>)> handler);

    void extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> completion);
    // Trimmed; an empty title is none.
    void currentConversationTitle(std::function<void(FeishuScriptResult<std::optional<QString>>)> completion);
    void scrollFeedTop(std::function<void(FeishuScriptResult<bool>)> completion = {});

    // One page-hints reading; the timer and navigations call it.
    void readPageHints();
    // The navigation policy of the page.
    bool decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);

private:
    std::unique_ptr<WebPage> makePage(QWebEngineProfile* profile);
    void replacePage(QWebEngineProfile* previous, QWebEngineProfile* current);
    void setAuthState(FeishuAuthState state);
    void applyReading(FeishuAuthState reading);
    void handOff(const QUrl& address);
    void onNewWindow(QWebEngineNewWindowRequest& request);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void loadTimedOut();
    void loadFailed(const QString& error);
    void onContentTerminated();
    void retry();
    JavaScriptRunner runner() const;
    void log(const QString& name, LogLevel level, QMap<QString, QString> fields = {},
             std::optional<double> durationMs = std::nullopt);

    WebDataStore* m_dataStore;
    EventLog* m_log;
    const Clock* m_clock;
    QUrl m_messengerAddress;
    Timing m_timing;

    FeishuAuthState m_authState = FeishuAuthState::unknown;
    int m_lastExtractCount = 0;
    FeishuAuthDebouncer m_debouncer;
    bool m_retryScheduled = false;
    // The last load failed before the page had content of its own (the engine shows its error page).
    bool m_showingFailedLoad = false;
    // The load was stopped by our own time-out, not cancelled.
    bool m_loadStoppedForTime = false;

    std::unique_ptr<OffscreenWebView> m_window;
    std::unique_ptr<WebPage> m_page;
    QTimer m_hintsTimer;
    QTimer m_loadTimer;
};

} // namespace wexora
