// The desktop layers against the fixture chat client under Xvfb: reading a chat of 200 message rows
// through AT-SPI (goal under 50 ms), and the Return hold's decision from the key press reaching the
// tap to its swallow or replay (goal under 5 ms), and a panel following its client's move (goal: median
// within one 8 ms tick). Also reports the CPU the layers, the reads and a whole controller use over a
// still client, and how soon a controller on its own timers folds a thorny message: the protected chat's
// first read (goal: median under 500 ms) and a new message arriving in the chat in front (goal: median
// under 300 ms).
#include "chatapps/AXHelpers.h"
#include "chatapps/ComposerWriter.h"
#include "chatapps/NativeAXObserver.h"
#include "chatapps/NativeConversationSource.h"
#include "doubles/ManualClock.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedWorkspace.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "overlay/NativeWindowWatch.h"
#include "platform/AXNames.h"
#include "platform/Appearance.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "sendguard/NativeCoolCheckPanel.h"
#include "sendguard/NativeSendGuard.h"
#include "session/unit/ScriptedSession.h"
#include "support/TempDir.h"

#include "ClientProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <xcb/xtest.h>

namespace {

using namespace wexora;

// The fixture client, started once for all benchmarks.
struct Client {
    QProcess process;
    quint32 window = 0;

    explicit Client(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WEXORA_FIXTURE_CHAT_CLIENT), arguments);
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (!output.contains('\n') && timer.elapsed() < 15000 && process.waitForReadyRead(1000)) {
            output += process.readAllStandardOutput();
        }
        if (output.startsWith("ready ")) {
            window = output.mid(6, output.indexOf('\n') - 6).toUInt();
        }
    }
    // Has the client show one more incoming message, and waits until it has.
    void say(const QString& text)
    {
        process.write((QStringLiteral("say ") + text + QLatin1Char('\n')).toUtf8());
        QByteArray output;
        while (!output.contains("done say") && process.waitForReadyRead(5000)) {
            output += process.readAllStandardOutput();
        }
    }
    ~Client()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

bool hasDesktop(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("WEXORA_DESKTOP_SESSION")) {
        state.SkipWithError("run under tests/desktop/run-in-desktop");
        return false;
    }
    return true;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits until the source reads a snapshot (the tree shows on the bus a moment after the window).
bool readable(NativeConversationSource& source, AtSpiAccessibility& ax, ManualClock& clock)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        ax.clearCache();
        clock.advanceSeconds(5);
        if (source.read().snapshot) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// The 200-row fixture client and a source reading it through a layer of its own.
struct ReadableChat {
    Client client{{QStringLiteral("--rows"), QStringLiteral("200")}};
    std::shared_ptr<AtSpiAccessibility> ax = AtSpiAccessibility::create();
    ManualClock clock;
    NativeConversationSource source{ax, client.process.processId(), QStringLiteral("bench"), clock};
};

// The read benchmarks' start: none (the benchmark skipped) without a desktop or a readable tree.
std::unique_ptr<ReadableChat> readableChat(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return nullptr;
    }
    auto chat = std::make_unique<ReadableChat>();
    if (!readable(chat->source, *chat->ax, chat->clock)) {
        state.SkipWithError("the fixture client's tree never became readable");
        return nullptr;
    }
    return chat;
}

void BM_AtSpiRead200Rows(benchmark::State& state)
{
    const auto chat = readableChat(state);
    if (!chat) {
        return;
    }
    Client& client = chat->client;
    const std::shared_ptr<AtSpiAccessibility>& ax = chat->ax;
    ManualClock& clock = chat->clock;
    NativeConversationSource& source = chat->source;
    const bool full = state.range(0) == 1;
    const bool warm = state.range(1) >= 1;
    const bool newMessage = state.range(1) == 2;
    std::size_t messages = 0;
    if (warm) {
        // The overlay reads a few times a second: the first read after the events are subscribed
        // fills what later reads keep.
        QThread::msleep(1000);
        source.read();
    }
    const qint64 callsBefore = ax->callCount();
    const double cpuBefore = cpuSeconds();
    int said = 0;
    int failed = 0;
    double slowest = 0;
    for (auto _ : state) {
        if (warm) {
            state.PauseTiming();
            if (newMessage) {
                client.say(QStringLiteral("又来了第%1条").arg(++said));
            }
            QThread::msleep(250); // past the moment one read's answers serve the next request at once
            state.ResumeTiming();
        } else {
            ax->clearCache();
        }
        if (full) {
            clock.advanceSeconds(5); // past the remembered window: locate it afresh
        }
        QElapsedTimer timer;
        timer.start();
        const auto result = source.read();
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
        messages = result.snapshot ? result.snapshot->messages.size() : 0;
        failed += messages == 0 ? 1 : 0;
        benchmark::DoNotOptimize(messages);
    }
    state.counters["messages"] = double(messages);
    state.counters["failedReads"] = double(failed);
    state.counters["slowestMs"] = slowest;
    state.counters["callsPerRead"] = double(ax->callCount() - callsBefore) / double(state.iterations());
    // This process's CPU per read, worker thread included: the rest of the time is the client answering.
    state.counters["cpuMsPerRead"] = (cpuSeconds() - cpuBefore) * 1000 / double(state.iterations());
}
// fullLocate 1: the window is located afresh. warm 1: the reads of a still chat that follow the first,
// which ask the client only where the window (and any scrolled content) lies, plus the elements whose
// kept attributes reached their age; warm 2: the same with a new message before each read, which has
// every list of children and every extent asked again.
BENCHMARK(BM_AtSpiRead200Rows)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->ArgNames({"fullLocate", "warm"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A still 200-row chat read at the controller's cadence (cadenceMs: milliseconds between reads, 150 in
// front, 600 behind), after 10 s of the same reads so the kept records' expiry is in its steady state.
// toldChange 1: one message arrived before those 10 s, so the client has shown it sends change events
// (as any chat in use soon has); 0: it has sent none since the layer registered, and what was read of it
// is kept only briefly. relocates 1: the source's clock moves on with each read as the product's does, so
// every 3 s a read locates the chat window afresh; 0: every read is of the remembered scroll area.
// cpuShare is this process's CPU over the wall time, reads and the time between them included: the goal
// for one controller is under 5 % in front and under 2 % behind.
void BM_StillChatAtCadence(benchmark::State& state)
{
    const auto chat = readableChat(state);
    if (!chat) {
        return;
    }
    Client& client = chat->client;
    const std::shared_ptr<AtSpiAccessibility>& ax = chat->ax;
    NativeConversationSource& source = chat->source;
    ManualClock& clock = chat->clock;
    const auto cadence = std::chrono::milliseconds(state.range(0));
    const bool relocates = state.range(2) == 1;
    if (state.range(1) == 1) {
        QThread::msleep(1000); // the client now knows of the layer's event registrations
        client.say(QStringLiteral("刚到的一条"));
    }
    int failed = 0;
    int reused = 0;
    const auto readOnce = [&] {
        QElapsedTimer timer;
        timer.start();
        if (relocates) {
            clock.advanceSeconds(double(cadence.count()) / 1000);
        }
        const auto result = source.read();
        failed += result.snapshot && !result.snapshot->messages.isEmpty() ? 0 : 1;
        reused += result.reused ? 1 : 0;
        QThread::msleep(std::max<qint64>(0, cadence.count() - timer.elapsed()));
    };
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 10000) {
        readOnce();
    }
    failed = 0;
    reused = 0;
    const qint64 callsBefore = ax->callCount();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        readOnce();
    }
    const double cpu = cpuSeconds() - cpuBefore;
    state.counters["failedReads"] = double(failed);
    state.counters["reusedReads"] = double(reused);
    state.counters["callsPerRead"] = double(ax->callCount() - callsBefore) / double(state.iterations());
    state.counters["cpuMsPerRead"] = cpu * 1000 / double(state.iterations());
    state.counters["cpuSharePct"] = cpu * 1000 / double(wall.elapsed()) * 100;
}
BENCHMARK(BM_StillChatAtCadence)
    ->ArgNames({"cadenceMs", "toldChange", "relocates"})
    ->Args({150, 0, 0})
    ->Args({600, 0, 0})
    ->Args({150, 1, 0})
    ->Args({600, 1, 0})
    ->Args({150, 1, 1})
    ->Args({600, 1, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor under any AT-SPI read of the same client: bare asynchronous calls over QtDBus, all sent at
// once with nothing done with the answers. Arg 1 asks each element its role only; arg 7 asks the seven
// calls the layer makes per element for the readers (role, name, description, object attributes, state,
// children, extents). The client's bridge answers every call on its GUI thread, so the time grows with
// the number of calls, whatever the caller does.
struct BusObject {
    QString service;
    QString path;
};

QList<BusObject> childrenOf(QDBusConnection& bus, const BusObject& object)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        object.service, object.path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
    QList<BusObject> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return children;
    }
    const auto arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        BusObject child;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> child.service >> path;
        arg.endStructure();
        child.path = path.path();
        children.append(child);
    }
    arg.endArray();
    return children;
}

QDBusMessage elementCall(const BusObject& object, int kind)
{
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    auto property = [&](const char* name) {
        auto message = QDBusMessage::createMethodCall(
            object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message.setArguments({accessible, QString::fromLatin1(name)});
        return message;
    };
    auto method = [&](const char* name) {
        return QDBusMessage::createMethodCall(object.service, object.path, accessible, QString::fromLatin1(name));
    };
    switch (kind) {
    case 0:
        return method("GetRole");
    case 1:
        return property("Name");
    case 2:
        return property("Description");
    case 3:
        return method("GetAttributes");
    case 4:
        return method("GetState");
    case 5:
        return method("GetChildren");
    default: {
        auto message = QDBusMessage::createMethodCall(
            object.service, object.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
        message.setArguments({quint32(0)});
        return message;
    }
    }
}

// What the overlay's 8 ms window tick asks about a still chat window: through AT-SPI (minimised state,
// frame and the header's title of the chat read before: bus calls), or, watched:1, through the X events
// NativeWindowWatch keeps (no request while nothing changes).
void BM_WindowTickQueries(benchmark::State& state)
{
    const auto chat = readableChat(state);
    if (!chat) {
        return;
    }
    Client& client = chat->client;
    const std::shared_ptr<AtSpiAccessibility>& ax = chat->ax;
    NativeConversationSource& source = chat->source;
    const bool watched = state.range(0) == 1;
    const auto result = source.read();
    if (!result.window || !result.header) {
        state.SkipWithError("no chat window read");
        return;
    }
    NativeWindowWatch watch;
    const auto x = X11Connection::open();
    const quint32 window = x ? x->windowOfProcess(client.process.processId()).value_or(0) : 0;
    if (watched && (!watch.isAvailable() || window == 0)) {
        state.SkipWithError("no X window to watch");
        return;
    }
    const qint64 callsBefore = ax->callCount();
    const int fetchesBefore = watch.fetches();
    for (auto _ : state) {
        if (watched) {
            benchmark::DoNotOptimize(watch.state(window));
        } else {
            benchmark::DoNotOptimize(axIsMinimized(*result.window));
            benchmark::DoNotOptimize(axFrame(*result.window));
            benchmark::DoNotOptimize(axValueOrTitle(*result.header));
        }
    }
    state.counters["busCallsPerTick"] = double(ax->callCount() - callsBefore) / double(state.iterations());
    state.counters["xFetchesPerTick"] = double(watch.fetches() - fetchesBefore) / double(state.iterations());
}
BENCHMARK(BM_WindowTickQueries)->ArgName("watched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AtSpiBareCalls200Rows(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return;
    }
    Client client({QStringLiteral("--rows"), QStringLiteral("200")});
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("bench-bare-calls"));
    // The client's whole tree, listed once: the registry knows the application a moment after it starts.
    QList<BusObject> applications;
    for (int attempt = 0; attempt < 100 && applications.isEmpty(); ++attempt) {
        applications = childrenOf(
            bus, {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")});
        if (applications.isEmpty()) {
            QThread::msleep(100);
        }
    }
    QList<BusObject> elements;
    for (const BusObject& application : applications) {
        elements += childrenOf(bus, application);
    }
    for (qsizetype next = 0; next < elements.size() && elements.size() < 20000; ++next) {
        elements += childrenOf(bus, elements[next]);
    }
    if (elements.size() < 800) {
        state.SkipWithError("the fixture client's tree never showed");
        return;
    }
    const int callsPerElement = int(state.range(0));
    for (auto _ : state) {
        QEventLoop loop;
        qsizetype pending = 0;
        for (const BusObject& element : elements) {
            for (int kind = 0; kind < callsPerElement; ++kind) {
                ++pending;
                auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(elementCall(element, kind), 5000), &loop);
                QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &loop, [&pending, &loop, watcher] {
                    watcher->deleteLater();
                    if (--pending == 0) {
                        loop.quit();
                    }
                });
            }
        }
        loop.exec();
    }
    state.counters["elements"] = double(elements.size());
    state.counters["callsPerRead"] = double(elements.size() * callsPerElement);
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-bare-calls"));
}
BENCHMARK(BM_AtSpiBareCalls200Rows)
    ->Arg(1)
    ->Arg(7)
    ->ArgName("callsPerElement")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReturnDecision(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return;
    }
    Client client({});
    auto x = X11Connection::open();
    if (!x || client.window == 0) {
        state.SkipWithError("no X display or no client");
        return;
    }
    std::atomic<int> decisions = 0;
    const bool swallow = state.range(0) == 1;
    X11ReturnHold hold;
    hold.start([&](const EventTap::KeyEvent&) {
        ++decisions;
        return swallow;
    });
    hold.watch(client.process.processId());
    QElapsedTimer wait;
    wait.start();
    while ((hold.grabbedWindows() == 0 || !x->windowOfProcess(client.process.processId())) && wait.elapsed() < 10000) {
        QThread::msleep(10);
    }
    const auto window = x->windowOfProcess(client.process.processId());
    if (!window) {
        state.SkipWithError("the client's window never showed");
        return;
    }
    x->requestActivation(*window);
    while (!x->hasFocus(*window) && wait.elapsed() < 20000) {
        QThread::msleep(10);
    }
    const xcb_keycode_t key = x->keycode(0xff0d);
    for (auto _ : state) {
        const int before = decisions.load();
        xcb_test_fake_input(x->connection(), XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x->connection(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x->connection());
        while (decisions.load() == before) {
            std::this_thread::yield();
        }
        // The decision's own time ends once the tap has released the key; wait for that too.
        QThread::usleep(200);
        state.SetIterationTime(std::chrono::duration<double>(hold.lastDecisionTime()).count());
    }
    hold.stop();
}
BENCHMARK(BM_ReturnDecision)->Arg(0)->Arg(1)->ArgName("swallow")->UseManualTime()->Unit(benchmark::kMicrosecond);

// The send guard's own decision in the 200-row fixture client standing in for WeCom in a protected chat, over
// AT-SPI, from the press reaching the tap to its release: arg 0 a clean Return (found, read, scanned, replayed;
// goal: median under 20 ms, p95 under 60 ms, warm; the first press's check must stay within its 400 ms budget), arg
// 1 a left click in the chat off the send button (the
// window list and the hit test, replayed; goal: median under 5 ms). The first press, before any cache is warm,
// is reported as the counter cold_ms; median_ms and p95_ms are over the presses.
void BM_GuardDecision(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return;
    }
    const bool click = state.range(0) == 1;
    Client client({QStringLiteral("--rows"), QStringLiteral("200"), QStringLiteral("--scroll")});
    auto x = X11Connection::open();
    if (!x || client.window == 0) {
        state.SkipWithError("no X display or no client");
        return;
    }
    const qint64 pid = client.process.processId();
    auto ax = AtSpiAccessibility::create();
    auto hold = std::make_shared<X11ReturnHold>();
    auto windows = std::make_shared<X11WindowList>(std::shared_ptr<X11Connection>(X11Connection::open()));
    auto workspace = std::make_shared<X11Workspace>(
        QHash<QString, QString>{{QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)}});
    QElapsedTimer wait;
    wait.start();
    std::optional<quint32> window;
    while (!(window = x->windowOfProcess(pid)) && wait.elapsed() < 10000) {
        QThread::msleep(10);
    }
    if (!window) {
        state.SkipWithError("the client's window never showed");
        return;
    }
    x->requestActivation(*window);
    while (!x->hasFocus(*window) && wait.elapsed() < 20000) {
        QThread::msleep(10);
    }
    std::optional<QRectF> frame;
    if (const auto listed = windows->onScreenWindows()) {
        for (const WindowInfo& info : *listed) {
            if (info.ownerPid == pid)
                frame = info.bounds;
        }
    }
    if (!frame) {
        state.SkipWithError("the client is not in the window list");
        return;
    }
    // As in the application, the shield's reader has the client's change events registered: the accessibility
    // layer keeps what it read of the client while they come in.
    NativeAXObserver reader(ax);
    reader.start(pid);
    NativeSendGuard guard(
        {.coolCheck = [] { return true; }, .isProtected = [](const QString&, ChatSource) { return true; }},
        {.accessibility = ax, .workspace = workspace, .windows = windows, .tap = hold});
    guard.hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("李四")); };
    guard.hooks.messageArea = [area = *frame](NativeIMApp) { return std::optional(area); };
    guard.start();
    while (hold->grabbedWindows() == 0 && wait.elapsed() < 30000) {
        QThread::msleep(10);
    }
    // A clean draft in the composer, which has the focus (the tree shows on the bus a moment after the window).
    bool written = false;
    while (!written && wait.elapsed() < 40000) {
        const auto composer = axFocusedTextArea(ax->applicationElement(pid));
        written = composer && axSetValueVerified(QStringLiteral("好的，周五前把报告发你。"), *composer);
        if (!written)
            QThread::msleep(100);
    }
    if (!written) {
        state.SkipWithError("the composer cannot be written");
        return;
    }
    // The conversation has been read: the coordinator refreshes the guard then, and at its later refreshes, until
    // the guard has read the composer ahead (a first try may come before the tree shows; retried after 5 s).
    while (guard.preparedClient() != pid && wait.elapsed() < 60000) {
        guard.refresh();
        QThread::msleep(100);
    }
    x->requestActivation(*window);
    while (!x->hasFocus(*window) && wait.elapsed() < 50000) {
        QThread::msleep(10);
    }
    if (!x->hasFocus(*window)) {
        state.SkipWithError("the client never got the focus");
        return;
    }
    const QPoint inChat = frame->center().toPoint() - QPoint(0, 150);
    const xcb_keycode_t key = x->keycode(0xff0d);
    const auto pressOnce = [&] {
        const auto before = hold->lastDecisionTime();
        if (click) {
            xcb_test_fake_input(x->connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x->root(), qint16(inChat.x()),
                                qint16(inChat.y()), 0);
            xcb_test_fake_input(x->connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(x->connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        } else {
            xcb_test_fake_input(x->connection(), XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(x->connection(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(x->connection());
        QElapsedTimer spent;
        spent.start();
        // Each decision writes a new time; two equal times in a row are all but impossible.
        while (hold->lastDecisionTime() == before && spent.elapsed() < 3000) {
            QThread::usleep(100);
        }
        QThread::msleep(5);
        return std::chrono::duration<double>(hold->lastDecisionTime()).count();
    };
    state.counters["cold_ms"] = pressOnce() * 1e3;
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(pressOnce());
        state.SetIterationTime(times.back());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2] * 1e3;
        state.counters["p95_ms"] = times[size_t(double(times.size() - 1) * 0.95)] * 1e3;
    }
    guard.stop();
}
BENCHMARK(BM_GuardDecision)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("click")
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A client window moved (as the window manager moves it on a user's drag) until the X server has the panel
// that follows it at its new place: the panel's whole path, ConfigureNotify, the client's frame asked
// again, Qt's move request. Goal: median within one 8 ms tick; the counters report median and p95.
void BM_PanelFollowsMove(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return;
    }
    Client client({});
    auto x = X11Connection::open();
    if (!x || client.window == 0) {
        state.SkipWithError("no X display or no client");
        return;
    }
    QElapsedTimer wait;
    wait.start();
    while (!x->windowOfProcess(client.process.processId()) && wait.elapsed() < 10000) {
        QThread::msleep(10);
    }
    QWidget panel;
    ClickThroughOverlay::prepare(&panel);
    const QPoint offset(400, 300);
    ClickThroughOverlay overlay(&panel,
                                [&](const QRect& frame) { return QRect(frame.topLeft() + offset, QSize(200, 100)); });
    panel.show();
    overlay.follow(client.window);
    const auto panelAt = [&]() -> std::optional<QPoint> {
        auto* reply = xcb_translate_coordinates_reply(
            x->connection(), xcb_translate_coordinates(x->connection(), xcb_window_t(panel.winId()), x->root(), 0, 0),
            nullptr);
        const std::optional<QPoint> at = reply ? std::optional(QPoint(reply->dst_x, reply->dst_y)) : std::nullopt;
        std::free(reply);
        return at;
    };
    std::vector<double> latencies;
    int step = 0;
    for (auto _ : state) {
        // Two places in turn, so every request is a move.
        const QPoint target = ++step % 2 ? QPoint(100, 80) : QPoint(250, 140);
        const auto before = x->clientFrame(client.window);
        QElapsedTimer timer;
        timer.start();
        // The request goes to the window manager, which moves the frame and tells the client.
        xcb_ewmh_request_moveresize_window(
            &x->ewmh(), 0, client.window, XCB_GRAVITY_STATIC, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
            xcb_ewmh_moveresize_window_opt_flags_t(XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y),
            uint32_t(target.x()), uint32_t(target.y()), 0, 0);
        xcb_flush(x->connection());
        while (timer.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto frame = x->clientFrame(client.window);
            if (frame && frame != before && panelAt() == frame->topLeft() + offset) {
                break;
            }
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["medianMs"] = latencies[latencies.size() / 2];
        state.counters["p95Ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
}
BENCHMARK(BM_PanelFollowsMove)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The layers watching a still client for two seconds: CPU seconds used per wall second, in percent.
void BM_IdleWatching(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return;
    }
    Client client({});
    const auto ax = AtSpiAccessibility::create();
    const auto observer = ax->createObserver(client.process.processId(), [](const AXElement&, const QString&) {});
    if (observer) {
        (*observer)->addNotification(ax->applicationElement(client.process.processId()),
                                     ax::notification::valueChanged);
    }
    X11ReturnHold hold;
    hold.start([](const EventTap::KeyEvent&) { return false; });
    hold.watch(client.process.processId());
    double percent = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        percent = (cpuSeconds() - before) / (double(timer.elapsed()) / 1000) * 100;
    }
    state.counters["cpuPercent"] = percent;
    hold.stop();
}
BENCHMARK(BM_IdleWatching)->Iterations(1)->Unit(benchmark::kMillisecond);

// A controller over the real layers on the fixture client as WeCom, its chat 李四 protected, on its own
// timers and the system clock, so reads come at the product's cadence.
const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");

struct ShieldedChat {
    Client client;
    std::shared_ptr<X11Connection> x = X11Connection::open();
    // The application's one accessibility layer, connected before any controller starts.
    std::shared_ptr<AtSpiAccessibility> ax = AtSpiAccessibility::create();
    SimulatedWorkspace workspace;
    std::optional<X11WindowList> windows;
    SimulatedEventMonitors monitors;
    NativeWindowWatch watch;
    ScriptedHarness harness;
    ShieldSession& session = harness.make();

    explicit ShieldedChat(const QStringList& arguments) : client(arguments)
    {
        workspace.addApplication({client.process.processId(), bundleIdentifier(NativeIMApp::wecom)});
        workspace.setFrontmost(client.process.processId());
        if (x) {
            windows.emplace(x);
        }
        harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
        });
        harness.m_store.addChat(QStringLiteral("李四"), ProtectedChat::Kind::direct, ChatSource::wecom);
    }

    std::unique_ptr<NativeShieldController> makeController()
    {
        NativeShieldControllerLayers layers{.accessibility = ax,
                                            .workspace = &workspace,
                                            .windowList = &*windows,
                                            .monitors = &monitors,
                                            .log = &harness.m_logger};
        // As the product's reader (makeX11WindowState): the window's own events wake the 8 ms tick.
        layers.windowState = [this](quint32 w) { return watch.state(w); };
        layers.windowStateChanges = [this](std::function<void()> changed) { watch.onChange = std::move(changed); };
        return std::make_unique<NativeShieldController>(NativeIMApp::wecom, &session, std::move(layers));
    }
};

bool folded(const NativeShieldController& controller)
{
    return controller.panel() && controller.panel()->isVisible() && !controller.model().layout().cards.isEmpty();
}

QSet<QString> cardIds(const NativeShieldController& controller)
{
    QSet<QString> ids;
    for (const NativeCard& card : controller.model().layout().cards) {
        ids.insert(card.id);
    }
    return ids;
}

// Lets the controller's timers run until `done` or the limit; false on the limit.
template <typename Done>
bool runUntil(Done done, int limitMs, int wakeMs = 10)
{
    // Waits for events rather than spinning, which would take the CPU the client and the reader need; the
    // wake-up timer only bounds the wait (and so how finely a latency is seen).
    QTimer wake;
    wake.start(wakeMs);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Stop is the controller's teardown; a read still on the reader's queue must come back before it goes.
void finish(std::unique_ptr<NativeShieldController>& controller)
{
    controller->stop();
    runUntil([&] { return !controller->isReading(); }, 10000);
    controller.reset();
    QCoreApplication::processEvents();
}

void reportMedianAndP95(benchmark::State& state, std::vector<double> latencies, int failed)
{
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["medianMs"] = latencies[latencies.size() / 2];
        state.counters["p95Ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
    state.counters["notFolded"] = double(failed);
}

// The latency benchmarks' start: the client's chat with the thorny message in its third row, its window
// shown; none (the benchmark skipped) without a desktop, a display or the window.
std::unique_ptr<ShieldedChat> thornyChat(benchmark::State& state, const QStringList& arguments = {})
{
    if (!hasDesktop(state)) {
        return nullptr;
    }
    auto chat = std::make_unique<ShieldedChat>(arguments);
    if (chat->client.window == 0 || !chat->x) {
        state.SkipWithError("no X display or no client");
        return nullptr;
    }
    if (!runUntil([&] { return chat->x->windowOfProcess(chat->client.process.processId()).has_value(); }, 10000)) {
        state.SkipWithError("the client's window never showed");
        return nullptr;
    }
    chat->client.process.write((QStringLiteral("edit 2 ") + kThorny + QLatin1Char('\n')).toUtf8());
    return chat;
}

// The protected chat brought to the front: a controller started on the client already showing it, until
// its thorny message lies under a card on the shown panel. Each iteration attaches afresh.
void BM_ProtectedChatToFrontFolded(benchmark::State& state)
{
    const auto shielded = thornyChat(state);
    if (!shielded) {
        return;
    }
    ShieldedChat& chat = *shielded;
    QThread::msleep(300);
    // The tree shows on the bus a moment after the window: one attach that folds before timing any.
    {
        auto warmup = chat.makeController();
        warmup->start();
        const bool ok = runUntil([&] { return folded(*warmup); }, 30000);
        finish(warmup);
        if (!ok) {
            state.SkipWithError("the thorny message was never folded");
            return;
        }
    }
    std::vector<double> latencies;
    int failed = 0;
    for (auto _ : state) {
        chat.ax->clearCache(); // a first read: nothing kept from the last attach
        auto controller = chat.makeController();
        QElapsedTimer timer;
        timer.start();
        controller->start();
        failed += runUntil([&] { return folded(*controller); }, 5000) ? 0 : 1;
        const double seconds = timer.nsecsElapsed() / 1e9;
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
        finish(controller);
        QThread::msleep(200); // the client settles after the last reads
    }
    reportMedianAndP95(state, std::move(latencies), failed);
}
BENCHMARK(BM_ProtectedChatToFrontFolded)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A new thorny message arriving in the protected chat in front, from the client's command until a new
// card lies over it on the shown panel.
void BM_NewThornyMessageFolded(benchmark::State& state)
{
    const auto shielded = thornyChat(state);
    if (!shielded) {
        return;
    }
    ShieldedChat& chat = *shielded;
    Client& client = chat.client;
    auto controller = chat.makeController();
    controller->start();
    if (!runUntil([&] { return folded(*controller); }, 30000)) {
        finish(controller);
        state.SkipWithError("the thorny message was never folded");
        return;
    }
    std::vector<double> latencies;
    int failed = 0;
    int said = 0;
    for (auto _ : state) {
        runUntil([] { return false; }, 300); // the chat still between messages
        const QSet<QString> before = cardIds(*controller);
        QElapsedTimer timer;
        timer.start();
        client.process.write(
            (QStringLiteral("say ") + kThorny + QStringLiteral("，第%1次").arg(++said) + QLatin1Char('\n')).toUtf8());
        failed += runUntil(
                      [&] {
                          client.process.readAllStandardOutput();
                          return folded(*controller) && !cardIds(*controller).subtract(before).isEmpty();
                      },
                      5000)
                      ? 0
                      : 1;
        const double seconds = timer.nsecsElapsed() / 1e9;
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    finish(controller);
    reportMedianAndP95(state, std::move(latencies), failed);
}
BENCHMARK(BM_NewThornyMessageFolded)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// One controller on its own timers over the protected 200-row chat in front, still once its thorny message is
// folded: this process's CPU over 10 s in percent of a core (goal: under 5 %), after 10 s of the same. The
// reads, the renders of their results, the window and stacking ticks and the panel are all counted.
// toldChange as in BM_StillChatAtCadence: 0, the client has sent no change event since the layer registered
// (its records are asked again every 5–7.5 s); 1, a calm message arrived before the 10 s of settling.
void BM_ControllerOnStillChat(benchmark::State& state)
{
    const auto shielded = thornyChat(state, {QStringLiteral("--rows"), QStringLiteral("200")});
    if (!shielded) {
        return;
    }
    ShieldedChat& chat = *shielded;
    auto controller = chat.makeController();
    controller->start();
    if (!runUntil([&] { return folded(*controller); }, 30000)) {
        finish(controller);
        state.SkipWithError("the thorny message was never folded");
        return;
    }
    if (state.range(0) == 1) {
        chat.client.say(QStringLiteral("收到，我看一下")); // a calm message: the client has now sent an event
    }
    const auto still = [] {
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    still();
    const qint64 callsBefore = chat.ax->callCount();
    double percent = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        still();
        percent = (cpuSeconds() - before) / (double(timer.elapsed()) / 1000) * 100;
    }
    state.counters["cpuSharePct"] = percent;
    state.counters["callsPerSecond"] = double(chat.ax->callCount() - callsBefore) / 10;
    state.counters["stillFolded"] = folded(*controller) ? 1 : 0;
    finish(controller);
}
BENCHMARK(BM_ControllerOnStillChat)
    ->ArgName("toldChange")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The protected chat in Chromium: the DingTalk-shaped fixture page with its tree on the accessibility bus, its
// chat 李四 protected, under the product's coordinator and X11 layers (workspace, window list, event monitors,
// window watches, stacking above the chat), as the desktop tests run it. The page's "h" fills the list with a
// long conversation ending near a thorny message; "m" adds a new thorny message and scrolls to it.
struct ChromiumShield {
    TempDir profile;
    std::unique_ptr<testing::ClientProcess> browser;
    std::shared_ptr<X11Connection> x = X11Connection::open();
    quint32 window = 0;
    std::shared_ptr<AtSpiAccessibility> ax;
    std::shared_ptr<X11Workspace> workspace;
    std::shared_ptr<X11WindowList> windows;
    X11EventMonitors monitors;
    X11HotKeys hotKeys;
    ScriptedAppearance appearance;
    ScriptedHarness harness;
    ShieldSession& session = harness.make();
    std::unique_ptr<NativeShieldCoordinator> coordinator;

    // Empty once the page's thorny message lies under a card; else why not.
    QString start()
    {
        if (!x)
            return QStringLiteral("no X display");
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            return QStringLiteral("chromium is not installed");
        browser = testing::startChromiumPage(QStringLiteral("dingtalk-chat.html"), profile.path(),
                                             {QStringLiteral("--test-type"), QStringLiteral("--lang=zh-CN")});
        if (!runUntil([&] { return x->windowOfProcess(browser->pid()).has_value(); }, 30000))
            return QStringLiteral("chromium's window never showed");
        window = *x->windowOfProcess(browser->pid());
        if (!focusChat())
            return QStringLiteral("chromium never got the focus");
        ax = AtSpiAccessibility::create();
        workspace = std::make_shared<X11Workspace>(
            QHash<QString, QString>{{QStringLiteral("chromium"), bundleIdentifier(NativeIMApp::dingtalk)}});
        windows = std::make_shared<X11WindowList>(x);
        harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
        });
        harness.m_store.addChat(QStringLiteral("李四"), ProtectedChat::Kind::direct, ChatSource::dingtalk);
        NativeShieldCoordinatorLayers layers{
            .desktop = {.accessibility = ax, .workspace = workspace, .windows = windows},
            .monitors = &monitors,
            .hotKeys = &hotKeys,
            .appearance = &appearance,
            .log = &harness.m_logger};
        coordinator = std::make_unique<NativeShieldCoordinator>(session, onX11Desktop(std::move(layers)));
        coordinator->start();
        // "h": the long conversation. A loaded machine may still be loading the page when the key comes, so
        // it is typed again until the shield folds what it shows ("h" replaces the list).
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (!x->hasFocus(window))
                focusChat();
            press(0x68);
            if (runUntil([&] { return folded(controller()); }, 10000))
                return {};
        }
        return QStringLiteral("the thorny message was never folded");
    }

    NativeShieldController& controller() const { return coordinator->controller(NativeIMApp::dingtalk); }

    bool focusChat()
    {
        x->requestActivation(window);
        return runUntil([&] { return x->hasFocus(window); }, 10000);
    }

    // A key typed into the window with the focus, as a user's.
    void press(quint32 keysym)
    {
        const xcb_keycode_t key = x->keycode(keysym);
        xcb_test_fake_input(x->connection(), XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x->connection(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x->connection());
    }

    bool viewable(quint32 w) const
    {
        const Freed attributes{
            xcb_get_window_attributes_reply(x->connection(), xcb_get_window_attributes(x->connection(), w), nullptr)};
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // What the X server shows: the panel mapped above the chat window, opaque or with cards laid out.
    bool covered()
    {
        NativeShieldController& c = controller();
        NativeShieldPanel* panel = c.panel();
        if (!panel || !panel->isVisible() || (!panel->opaqueCover() && c.model().layout().cards.isEmpty()))
            return false;
        const auto id = quint32(panel->winId());
        return viewable(id) && testing::stackingIndex(*x, id) > testing::stackingIndex(*x, window);
    }

    // The cards of a read laid out over the shown chat (the cover put over a chat coming back has none).
    bool cardsShown() { return covered() && !controller().model().layout().cards.isEmpty(); }

    ~ChromiumShield()
    {
        coordinator.reset();
        QCoreApplication::processEvents();
        browser.reset();
    }
};

// The Chromium benchmarks' start: the page's thorny message folded; none (the benchmark skipped) without a
// desktop, Chromium or a fold.
std::unique_ptr<ChromiumShield> chromiumShield(benchmark::State& state)
{
    if (!hasDesktop(state))
        return nullptr;
    auto shield = std::make_unique<ChromiumShield>();
    if (const QString error = shield->start(); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return nullptr;
    }
    return shield;
}

// Another program's window over the whole chat, active: the fixture client, not a chat client here.
struct Occluder {
    Client client{QStringList{}};
    quint32 window = 0;

    bool cover(ChromiumShield& shield)
    {
        X11Connection& x = *shield.x;
        if (client.window == 0 || !runUntil([&] { return x.windowOfProcess(client.process.processId()); }, 10000))
            return false;
        window = *x.windowOfProcess(client.process.processId());
        const auto chat = x.clientFrame(shield.window);
        if (!chat)
            return false;
        testing::xdotool({QStringLiteral("windowsize"), QString::number(window), QString::number(chat->width() + 40),
                          QString::number(chat->height() + 40)});
        testing::xdotool({QStringLiteral("windowmove"), QString::number(window),
                          QString::number(std::max(0, chat->x() - 20)), QString::number(std::max(0, chat->y() - 20))});
        return raise(shield);
    }

    // Activated over the chat, and the shield's answer to it past.
    bool raise(ChromiumShield& shield)
    {
        X11Connection& x = *shield.x;
        x.requestActivation(window);
        const bool above = runUntil(
            [&] {
                return x.hasFocus(window) &&
                       testing::stackingIndex(x, window) > testing::stackingIndex(x, shield.window);
            },
            10000);
        runUntil([] { return false; }, 800);
        return above;
    }
};

// A new thorny message arriving in the protected chat in Chromium, in front: from the key that has the page add it
// (and scroll the list to it) until a new card lies on the shown panel. Goal: median under 300 ms. The page's own
// time (the key, the layout, its tree updated) is counted, as a user would see it. Two cores, loaded machine: 181
// and 219 ms median, 276–295 ms p95.
void BM_ChromiumNewThornyMessageFolded(benchmark::State& state)
{
    const auto shield = chromiumShield(state);
    if (!shield)
        return;
    NativeShieldController& controller = shield->controller();
    std::vector<double> latencies;
    int failed = 0;
    for (auto _ : state) {
        runUntil([] { return false; }, 500); // the chat still between messages
        if (!shield->x->hasFocus(shield->window))
            shield->focusChat();
        const QSet<QString> before = cardIds(controller);
        QElapsedTimer timer;
        timer.start();
        shield->press(0x6d); // "m"
        failed +=
            runUntil([&] { return folded(controller) && !cardIds(controller).subtract(before).isEmpty(); }, 5000, 2)
                ? 0
                : 1;
        const double seconds = timer.nsecsElapsed() / 1e9;
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    reportMedianAndP95(state, std::move(latencies), failed);
}
BENCHMARK(BM_ChromiumNewThornyMessageFolded)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The protected chat in Chromium coming back: restored:0, brought to the front from behind another program's
// window; restored:1, restored from minimised. Timed from the moment the X server shows the chat (above the other
// window, or mapped again) until the panel is mapped above it, opaque or with the cards (coveredMs; goal: median
// under 100 ms), and until the cards of a read replace the opaque cover (cardsMs). shownMs is the window
// manager's part, from the request to the chat shown. Two cores, loaded machine: to the front 0 ms median, p95
// 25–35 ms; restored 9–18 ms median, p95 19–46 ms, the cards 470–530 ms later.
void BM_ChromiumChatBackCovered(benchmark::State& state)
{
    const auto shield = chromiumShield(state);
    if (!shield)
        return;
    const bool restore = state.range(0) == 1;
    Occluder occluder;
    if (!restore && !occluder.cover(*shield)) {
        state.SkipWithError("the other window never covered the chat");
        return;
    }
    X11Connection& x = *shield->x;
    std::vector<double> shown;
    std::vector<double> covered;
    std::vector<double> cards;
    int uncovered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (restore) {
            if (!shield->focusChat() || !runUntil([&] { return shield->cardsShown(); }, 10000)) {
                state.SkipWithError("the chat was not folded before minimising");
                return;
            }
            testing::xdotool({QStringLiteral("windowminimize"), QString::number(shield->window)});
            runUntil([&] { return !shield->viewable(shield->window) && !shield->controller().panel()->isVisible(); },
                     10000);
        } else if (!occluder.raise(*shield)) {
            state.SkipWithError("the other window never came over the chat");
            return;
        }
        runUntil([] { return false; }, 500);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        x.requestActivation(shield->window);
        const auto chatShown = [&] {
            return restore ? shield->viewable(shield->window)
                           : testing::stackingIndex(x, shield->window) > testing::stackingIndex(x, occluder.window);
        };
        std::optional<double> shownAt;
        std::optional<double> coveredAt;
        runUntil(
            [&] {
                const double at = timer.nsecsElapsed() / 1e6;
                if (!shownAt && chatShown())
                    shownAt = at;
                if (!coveredAt && shield->covered())
                    coveredAt = at;
                return shownAt && coveredAt;
            },
            3000, 1);
        const bool gotCards = runUntil([&] { return shield->cardsShown(); }, 3000, 2);
        const double cardsAt = timer.nsecsElapsed() / 1e6;
        if (!shownAt || !coveredAt) {
            ++uncovered;
            state.SetIterationTime(3);
            continue;
        }
        shown.push_back(*shownAt);
        covered.push_back(std::max(0.0, *coveredAt - *shownAt));
        if (gotCards)
            cards.push_back(std::max(0.0, cardsAt - *shownAt));
        state.SetIterationTime(covered.back() / 1000);
    }
    const auto report = [&](std::vector<double> values, const char* median, const char* p95) {
        std::sort(values.begin(), values.end());
        if (values.empty())
            return;
        state.counters[median] = values[values.size() / 2];
        state.counters[p95] = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    };
    report(shown, "shownMedianMs", "shownP95Ms");
    report(covered, "coveredMedianMs", "coveredP95Ms");
    report(cards, "cardsMedianMs", "cardsP95Ms");
    state.counters["uncovered"] = double(uncovered);
}
BENCHMARK(BM_ChromiumChatBackCovered)
    ->ArgName("restored")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// This process's CPU with the still chat in Chromium folded, in percent of a core over 20 s after 10 s of the
// same: behind:0, the chat in front; behind:1, another program's window active over it. Everything the
// application runs for the shield is counted (the coordinator, its controllers, the reads, renders and ticks, the
// X11 layers). Goals: under 5 % in front, under 2 % behind. callsPerSecond counts the accessibility calls.
// Pinned to two cores (taskset -c 0,1), loaded machine: 3.3–3.8 % in front, 2.3–3.7 % behind and 290–310 calls a
// second while every read asked every web element's extents; 1.4–1.6 % and 75–84 calls a second once web places
// were kept against anchors.
// toldChange as in BM_ControllerOnStillChat: 0, the page has sent no change event since the layer registered
// (the long conversation was typed in before the shield started), so its records are asked again every 5–7.5 s;
// 1, a calm message came in before the settling (any page in use soon sends an event: a message, a focus change).
void BM_ChromiumStillChatCpu(benchmark::State& state)
{
    const auto shield = chromiumShield(state);
    if (!shield)
        return;
    if (state.range(1) == 1) {
        runUntil([] { return false; }, 1000); // the page now knows of the layer's event registrations
        shield->press(0x6e);                  // "n": a calm message
    }
    Occluder occluder;
    if (state.range(0) == 1 && !occluder.cover(*shield)) {
        state.SkipWithError("the other window never covered the chat");
        return;
    }
    const auto still = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    still(10000);
    double percent = 0;
    double callsPerSecond = 0;
    for (auto _ : state) {
        const qint64 callsBefore = shield->ax->callCount();
        const double before = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        still(20000);
        const double seconds = double(timer.elapsed()) / 1000;
        percent = (cpuSeconds() - before) / seconds * 100;
        callsPerSecond = double(shield->ax->callCount() - callsBefore) / seconds;
    }
    state.counters["cpuSharePct"] = percent;
    state.counters["callsPerSecond"] = callsPerSecond;
    state.counters["stillFolded"] = folded(shield->controller()) ? 1 : 0;
}
BENCHMARK(BM_ChromiumStillChatCpu)
    ->ArgNames({"behind", "toldChange"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cool check over a Chromium composer (a content-editable element that takes only a paste), on the
// DingTalk-shaped send page: a thorny Return held until its card shows (goal: median under 150 ms; also until the
// pasted wording is in and offered), and from
// "仍然发原句 Esc" through "发出原句 ↩" until the original is in the chat list (goal: median under 300 ms). The
// counters report medians and p90s in milliseconds.
void BM_WebComposerCoolCheck(benchmark::State& state)
{
    if (!hasDesktop(state)) {
        return;
    }
    QTemporaryDir profile;
    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1"));
    browser.setProcessEnvironment(env);
    browser.start(
        QStringLiteral("chromium"),
        {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
         QStringLiteral("--test-type"), QStringLiteral("--disable-background-networking"),
         QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--window-size=1200,800"),
         QStringLiteral("--app=") +
             QUrl::fromLocalFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/desktop/dingtalk-send.html")).toString()});
    const auto stopBrowser = qScopeGuard([&] {
        browser.kill();
        browser.waitForFinished(5000);
    });
    std::shared_ptr<X11Connection> x = X11Connection::open();
    if (!x || !browser.waitForStarted(10000)) {
        state.SkipWithError("no X display or no chromium");
        return;
    }
    const qint64 pid = browser.processId();
    if (!runUntil([&] { return x->windowOfProcess(pid).has_value(); }, 30000)) {
        state.SkipWithError("chromium's window never showed");
        return;
    }
    x->requestActivation(*x->windowOfProcess(pid));
    auto ax = AtSpiAccessibility::create();
    const QString thorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
    std::optional<AXElement> composer;
    if (!runUntil(
            [&] {
                composer = axFocusedTextArea(ax->applicationElement(pid));
                return composer && composerReads(*composer, thorny);
            },
            40000)) {
        state.SkipWithError("the page's composer never showed");
        return;
    }
    auto hold = std::make_shared<X11ReturnHold>();
    auto keys = std::make_shared<X11KeyPoster>(x, hold);
    auto pasteboard = std::make_shared<ClipboardPasteboard>();
    auto workspace = std::make_shared<X11Workspace>(
        QHash<QString, QString>{{QStringLiteral("chromium"), bundleIdentifier(NativeIMApp::dingtalk)}});
    NativeSendGuard guard(
        {.coolCheck = [] { return true; }, .isProtected = [](const QString&, ChatSource) { return true; }},
        {.accessibility = ax,
         .workspace = workspace,
         .windows = std::make_shared<X11WindowList>(x),
         .tap = hold,
         .keys = keys,
         .pasteboard = pasteboard});
    guard.hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("李四")); };
    guard.hooks.messageArea = [&](NativeIMApp) -> std::optional<QRectF> {
        const auto window = axElementAttribute(ax->applicationElement(pid), ax::attr::focusedWindow);
        return window ? axFrame(*window) : std::nullopt;
    };
    guard.start();
    if (!runUntil(
            [&] {
                guard.refresh();
                return hold->grabbedWindows() > 0;
            },
            20000)) {
        state.SkipWithError("the Return was never held");
        return;
    }
    // The page's title counts what it sent.
    const auto sentCount = [&] {
        const auto window = axElementAttribute(ax->applicationElement(pid), ax::attr::focusedWindow);
        const QString title = window ? axStringAttribute(*window, ax::attr::title).value_or(QString()) : QString();
        return title.startsWith(QStringLiteral("sent ")) ? title.mid(5).toInt() : 0;
    };
    const xcb_keycode_t returnKey = x->keycode(0xff0d);
    std::vector<double> toCard;
    std::vector<double> toSent;
    std::vector<double> toWording; // until the pasted wording is in and offered
    int failedCard = 0;
    int failedRestore = 0;
    int failedSend = 0;
    for (auto _ : state) {
        // The thorny draft back in the composer, outside the measure.
        if (!composerReads(*composer, thorny)) {
            std::optional<bool> written;
            const auto putBack = [&]() -> QCoro::Task<void> {
                written = co_await writeComposerText({keys.get(), pasteboard.get()}, thorny, *composer);
            };
            QCoro::Task<void> putting = putBack();
            runUntil([&] { return written.has_value(); }, 10000);
            if (written != true) {
                state.SkipWithError("the draft could not be put back");
                return;
            }
        }
        QElapsedTimer timer;
        timer.start();
        xcb_test_fake_input(x->connection(), XCB_KEY_PRESS, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x->connection(), XCB_KEY_RELEASE, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x->connection());
        const bool shown = runUntil([&] { return guard.panel() && guard.panel()->isVisible(); }, 5000);
        const double cardMs = double(timer.nsecsElapsed()) / 1e6;
        if (!shown || !runUntil([&] { return !guard.composerWriting() && !guard.model().thinking(); }, 5000) ||
            guard.model().state().kind != NativeCoolCheckModel::State::Kind::blocked) {
            ++failedCard;
            guard.model().onEditMore();
            continue;
        }
        toCard.push_back(cardMs);
        toWording.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(cardMs / 1e3);
        const int before = sentCount();
        timer.restart();
        guard.model().onRestore();
        const bool restored =
            runUntil([&] { return guard.model().state().kind == NativeCoolCheckModel::State::Kind::restored; }, 5000);
        if (restored)
            guard.model().onSendOriginal();
        if (restored && runUntil([&] { return sentCount() > before; }, 5000))
            toSent.push_back(double(timer.nsecsElapsed()) / 1e6);
        else
            ++(restored ? failedSend : failedRestore);
        // The original sent by the card stays allowed for 2 s: the next thorny Return would pass until then.
        runUntil([&] { return !guard.allowances().allowedOriginal.has_value(); }, 5000);
    }
    const auto report = [&](std::vector<double> values, const char* median, const char* p90) {
        std::sort(values.begin(), values.end());
        if (values.empty())
            return;
        state.counters[median] = values[values.size() / 2];
        state.counters[p90] = values[std::min(values.size() - 1, values.size() * 9 / 10)];
    };
    report(toCard, "cardMedianMs", "cardP90Ms");
    report(toWording, "wordingMedianMs", "wordingP90Ms");
    report(toSent, "sentMedianMs", "sentP90Ms");
    state.counters["failedCard"] = double(failedCard);
    state.counters["failedRestore"] = double(failedRestore);
    state.counters["failedSend"] = double(failedSend);
    guard.stop();
}
BENCHMARK(BM_WebComposerCoolCheck)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
