// The shield session's web path: the main thread's share of one poll cycle with a conversation of 50
// messages already judged, the time from the poll that sees a new thorny message to its folded outcome, and
// the CPU the web path takes on a page where nothing happens.

#include "chatapps/FeishuWebTransport.h"
#include "doubles/MemoryPreferences.h"
#include "doubles/RecordedUserNotifications.h"
#include "engine/ShieldEngine.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"
#include "session/BrowserWebClient.h"
#include "session/ShieldSession.h"
#include "shell/NotificationService.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/ShieldStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineScript>

#include <unistd.h>

using namespace wexora;

namespace {

const QString kTitle = QStringLiteral("项目群");
const QUrl kMessenger(QStringLiteral("https://www.feishu.cn/next/messenger/"));

bool spinSessionUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

QString messageText(int i)
{
    // Every fifth message is thorny, the rest calm; all differ.
    if (i % 5 == 0)
        return QStringLiteral("这是什么破方案？？第%1版明天下午3点前重新发我").arg(i);
    return QStringLiteral("第%1项工作今天下午完成，辛苦大家").arg(i);
}

// Everything a session stands on, over an in-memory browser profile.
struct Rig {
    Rig()
        : paths(dir.path()),
          logger(paths, systemLog, SystemClock::shared()),
          store(preferences, std::make_shared<InMemorySecretStore>(),
                QSet<ChatSource>{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk},
                ShieldStore::Environment{.paths = &paths, .log = &logger}),
          notifications(centre, info, &logger),
          webData(WebDataStore::inMemory()),
          transport(*webData, logger, kMessenger),
          webClient(transport),
          session(store, notifications, webClient, nullptr,
                  ShieldSessionEnvironment{.log = &logger,
                                           .applicationActive = [] { return false; },
                                           .hasBundleIdentifier = [] { return true; },
                                           .loginItemAllowed = false})
    {
        store.addChat(kTitle, ProtectedChat::Kind::group, ChatSource::feishu);
    }

    QTemporaryDir dir;
    FixedAppPaths paths;
    CapturingSystemLog systemLog;
    EventLogger logger;
    MemoryPreferences preferences{QStringLiteral("bench"), QStringLiteral("bench")};
    ShieldStore store;
    StaticAppInfo info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")}}};
    RecordedUserNotifications centre;
    NotificationService notifications;
    std::unique_ptr<WebDataStore> webData;
    FeishuWebTransport transport;
    BrowserWebClient webClient;
    ShieldSession session;
};

// One poll cycle's work on the main thread, the page's answers given as the texts it sends: the list of 20
// chats, the title, 50 rows already judged; the list and title applied and the chat rebuilt.
void BM_SessionPollCycle50Judged(benchmark::State& state)
{
    Rig rig;
    QJsonArray chats;
    for (int i = 0; i < 20; ++i) {
        chats.append(FeishuConversationItem{.title = i == 0 ? kTitle : QStringLiteral("会话%1").arg(i),
                                            .index = i,
                                            .selected = i == 0,
                                            .preview = QStringLiteral("张三：消息%1").arg(i),
                                            .unread = i % 3}
                         .toJson());
    }
    QJsonArray rows;
    for (int i = 0; i < 50; ++i) {
        FeishuRawWebMessage row;
        row.key = QStringLiteral("m-%1").arg(i);
        row.text = messageText(i);
        row.len = row.text.size();
        row.direction = i % 7 == 3 ? QStringLiteral("self") : QStringLiteral("other");
        row.visible = true;
        row.y = 40.0 * i;
        row.sender = QStringLiteral("同事%1").arg(i % 4);
        row.kind = QStringLiteral("text");
        rows.append(row.toJson());
    }
    const QVariant listText = QString::fromUtf8(QJsonDocument(chats).toJson(QJsonDocument::Compact));
    const QVariant titleText = QStringLiteral("\"项目群\"");
    const QVariant rowsText = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));

    // Judge everything once, so the measured cycles find every outcome in the engine's cache.
    rig.session.applyConversationTitle(kTitle);
    rig.session.applyExtraction(kTitle, decodeScriptResult<QList<FeishuRawWebMessage>>(rowsText));
    if (!spinSessionUntil([&] { return rig.session.pendingCount() == 0; }, 60000)) {
        state.SkipWithError("the messages were not judged");
        return;
    }
    for (auto _ : state) {
        rig.session.applyConversationList(decodeScriptResult<QList<FeishuConversationItem>>(listText));
        const auto title = decodeScriptResult<QString>(titleText);
        rig.session.applyConversationTitle(title ? std::optional<QString>(*title) : std::nullopt);
        const auto extracted = decodeScriptResult<QList<FeishuRawWebMessage>>(rowsText);
        benchmark::DoNotOptimize(extracted);
        rig.session.rebuildMessages();
    }
    state.counters["messages"] = static_cast<double>(rig.session.messages().size());
    if (rig.session.messages().size() != 50 || rig.session.pendingCount() != 0)
        state.SkipWithError("the chat was not shown whole");
}
BENCHMARK(BM_SessionPollCycle50Judged)->Unit(benchmark::kMicrosecond);

QString chatPage(int messages)
{
    QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>"
                       "<div class='_feed' role='list'><div class='a11y_feed_card_item _card selected' role='listitem'>"
                       "<div class='a11y_feed_card_main'><div class='_h'><span class='_n'>项目群</span></div>"
                       "<div class='_p'>好</div></div></div></div><div class='lark-chat-right-box'>"
                       "<div class='chatWindow_chatName'>项目群</div><div class='messageList' id='list'>");
    for (int i = 0; i < messages; ++i) {
        html += QStringLiteral("<div class='messageList-row-wrapper'><div class='js-message-item message-not-self' "
                               "id='m-%1'><div class='message-section message-section-left'><div class='message-text'>"
                               "%2</div></div></div></div>")
                    .arg(i)
                    .arg(messageText(i));
    }
    html += QStringLiteral("</div></div></body></html>");
    return html;
}

// A session on a real page of 50 messages, started, its timers stopped so the benchmark drives the poll.
bool startOnPage(Rig& rig, benchmark::State& state)
{
    WebPage* page = rig.transport.ensureWebView();
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page->setHtml(chatPage(50), kMessenger);
    if (!spinSessionUntil([&] { return loaded && isReady(rig.transport.authState()); }, 60000)) {
        state.SkipWithError("the page did not load");
        return false;
    }
    rig.session.start();
    return true;
}

const ShieldedMessage* shown(const ShieldSession& session, const QString& text)
{
    for (const ShieldedMessage& message : session.messages()) {
        if (message.original == text)
            return &message;
    }
    return nullptr;
}

// From the poll that sees a new thorny message in the page to its folded outcome, with the local rules.
void BM_SessionNewThornyMessageFolded(benchmark::State& state)
{
    Rig rig;
    if (!startOnPage(rig, state))
        return;
    rig.session.stop();
    if (!spinSessionUntil(
            [&] {
                if (!rig.session.isTicking())
                    rig.session.pollWebClient();
                return rig.session.messages().size() == 50 && rig.session.pendingCount() == 0;
            },
            60000)) {
        state.SkipWithError("the chat was not judged");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString text = QStringLiteral("你们到底会不会干活？？第%1次今天下班前必须改完").arg(++n);
        bool appended = false;
        rig.transport.webView()->runJavaScript(
            QStringLiteral(
                "(function(){var r=document.createElement('div');r.className='messageList-row-wrapper';"
                "r.innerHTML=\"<div class='js-message-item message-not-self' id='x-%1'><div "
                "class='message-section message-section-left'><div class='message-text'></div></div></div>\";"
                "r.querySelector('.message-text').textContent='%2';"
                "document.getElementById('list').appendChild(r);})()")
                .arg(n)
                .arg(text),
            QWebEngineScript::MainWorld, [&](const QVariant&) { appended = true; });
        spinSessionUntil([&] { return appended && !rig.session.isTicking(); }, 10000);
        state.ResumeTiming();
        rig.session.pollWebClient();
        const bool folded = spinSessionUntil(
            [&] {
                const ShieldedMessage* message = shown(rig.session, text);
                return message && message->outcome.kind() == ShieldedMessage::Outcome::Kind::softened;
            },
            10000);
        if (!folded) {
            state.SkipWithError("the new message was not folded");
            break;
        }
    }
}
BENCHMARK(BM_SessionNewThornyMessageFolded)->Unit(benchmark::kMillisecond)->Iterations(20);

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // utime and stime, the 14th and 15th fields of the whole line.
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Ten seconds of the web path running (poll, fold and page-hints timers) on a page where nothing changes:
// the share of one core taken by the application's process and by the page's renderer.
void BM_SessionIdleCpu(benchmark::State& state)
{
    Rig rig;
    if (!startOnPage(rig, state))
        return;
    spinSessionUntil([&] { return rig.session.messages().size() == 50 && rig.session.pendingCount() == 0; }, 60000);
    const qint64 renderer = rig.transport.webView()->renderProcessPid();
    double app = 0;
    double page = 0;
    for (auto _ : state) {
        const double appBefore = cpuSeconds(::getpid());
        const double pageBefore = cpuSeconds(renderer);
        // Blocked in the event loop, as the application is between timer firings.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        app = cpuSeconds(::getpid()) - appBefore;
        page = cpuSeconds(renderer) - pageBefore;
    }
    state.counters["appCpuPercent"] = app / 10.0 * 100.0;
    state.counters["rendererCpuPercent"] = page / 10.0 * 100.0;
}
BENCHMARK(BM_SessionIdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
