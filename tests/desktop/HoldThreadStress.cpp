// The questions the key-hold thread asks about the desktop, asked thousands of times while the main thread
// keeps the real X11 workspace busy: windows appear, go and take turns in front, and every round the workspace
// is asked and the snapshot taken afresh. Built as a program of its own so that it can be built and run with
// a thread sanitizer without the rest of the desktop tests.

#include "ClientProcess.h"
#include "platform/WorkspaceSnapshot.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11Workspace.h"
#include "support/RunTask.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace wexora;
using namespace wexora::testing;

namespace {

constexpr int kRounds = 4000;

TEST(HoldThreadStress, TheHoldThreadsQuestionsStayWholeWhileTheMainThreadRefreshesTheWorkspace)
{
    if (!hasDesktop())
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    auto x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    quint32 clientWindow = 0;
    const auto client = startManagedFixtureClient(*x, clientWindow);
    ASSERT_NE(client, nullptr);
    const qint64 clientPid = client->pid();
    const qint64 ownPid = QCoreApplication::applicationPid();

    X11Workspace workspace({{QStringLiteral("wexora_fixture_chat_client"), QStringLiteral("com.tencent.WeWorkMac")}});
    WorkspaceSnapshot snapshot;
    // A take without the client is told with what the server said at that moment, so a failure shows whether
    // the workspace or the desktop lost it.
    const auto lists = [&](const QList<RunningApplication>& running) {
        return std::any_of(running.cbegin(), running.cend(), [&](const RunningApplication& a) {
            return a.pid == clientPid && a.bundleIdentifier == QLatin1String("com.tencent.WeWorkMac");
        });
    };
    QStringList missed;
    const auto noteMissing = [&](const QString& when) {
        const auto running = snapshot.runningApplications();
        if (lists(running) || missed.size() >= 5)
            return;
        const auto named = [](const QList<RunningApplication>& applications) {
            QStringList names;
            for (const RunningApplication& a : applications)
                names << QStringLiteral("%1:%2").arg(a.pid).arg(a.bundleIdentifier);
            return names.join(QLatin1String(", "));
        };
        const X11Workspace fresh(
            {{QStringLiteral("wexora_fixture_chat_client"), QStringLiteral("com.tencent.WeWorkMac")}});
        const auto clients = x->clientList();
        const auto windowClass = x->windowClass(clientWindow);
        missed << QStringLiteral("%1: [%2], a fresh workspace [%3]; the server lists the client window: %4, its pid "
                                 "%5, class %6")
                      .arg(when)
                      .arg(named(running))
                      .arg(named(fresh.runningApplications()))
                      .arg(clients && clients->contains(clientWindow) ? "yes" : "no")
                      .arg(x->processId(clientWindow).value_or(-1))
                      .arg(windowClass ? windowClass->className : QStringLiteral("none"));
    };
    // The hold thread starts from a snapshot that lists the client: the wait for the client went by the window
    // manager's stacking list, the workspace goes by its client list.
    ASSERT_TRUE(waitUntil([&] { return lists(workspace.runningApplications()); }, std::chrono::seconds(60)));
    snapshot.take(workspace);
    noteMissing(QStringLiteral("the first take"));
    QWidget own;
    own.resize(320, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return x->windowOfProcess(ownPid).has_value(); }, std::chrono::seconds(60)));

    std::atomic<bool> stop = false;
    std::atomic<int> asked = 0;
    std::atomic<int> strangers = 0; // a front application that is neither of the two processes
    std::atomic<int> holes = 0;     // a list of running applications without the client, which runs throughout
    std::thread hold([&] {
        // What the guard's tap thread asks: who is in front, which clients run, and whether one still does.
        while (!stop.load()) {
            const auto front = snapshot.frontmostApplication();
            const QList<RunningApplication> running = snapshot.runningApplications();
            const bool listed = std::any_of(running.cbegin(), running.cend(), [&](const RunningApplication& a) {
                return a.pid == clientPid && a.bundleIdentifier == QLatin1String("com.tencent.WeWorkMac") &&
                       !snapshot.isTerminated(a);
            });
            if (!listed)
                ++holes;
            if (front && front->pid != clientPid && front->pid != ownPid)
                ++strangers;
            (void)snapshot.isSelfActive();
            (void)(front && snapshot.isActive(*front));
            ++asked;
        }
    });

    int activations = 0;
    std::unique_ptr<QWidget> passing;
    // The rounds go on until the hold thread has asked its share too: on a busy machine it may wait long for its
    // first turn. The ceiling only ends a run whose hold thread never gets one.
    int rounds = 0;
    for (; rounds < kRounds || (asked.load() < kRounds / 4 && rounds < 50 * kRounds); ++rounds) {
        const int round = rounds;
        // The main thread's own use: questions, the observers' news, and the snapshot taken afresh.
        (void)workspace.frontmostApplication();
        (void)workspace.runningApplications();
        (void)workspace.isSelfActive();
        snapshot.take(workspace);
        noteMissing(QStringLiteral("round %1").arg(round));
        QCoreApplication::processEvents();
        if (round % 40 == 0) {
            // Turns in front, and a window that comes and goes, so the workspace's caches keep changing.
            if (const auto window = x->windowOfProcess(activations % 2 == 0 ? clientPid : ownPid))
                x->requestActivation(*window);
            ++activations;
            if (passing) {
                passing.reset();
            } else {
                passing = std::make_unique<QWidget>();
                passing->resize(200, 120);
                passing->show();
            }
        }
    }
    stop = true;
    hold.join();

    EXPECT_EQ(snapshot.taken(), rounds + 1);
    EXPECT_GE(asked.load(), kRounds / 4) << "the hold thread ran alongside";
    EXPECT_EQ(strangers.load(), 0);
    EXPECT_EQ(holes.load(), 0) << missed.join(QLatin1Char('\n')).toStdString();
    // Once the desktop is still, the snapshot is where the workspace is (the last activation may still be on its way).
    EXPECT_TRUE(waitUntil(
        [&] {
            snapshot.take(workspace);
            return snapshot.frontmostApplication() == workspace.frontmostApplication() &&
                   snapshot.runningApplications() == workspace.runningApplications();
        },
        std::chrono::seconds(30)));
}

} // namespace
