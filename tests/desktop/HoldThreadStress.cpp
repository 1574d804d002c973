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
    snapshot.take(workspace);
    QWidget own;
    own.resize(320, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return x->windowOfProcess(ownPid).has_value(); }, std::chrono::seconds(10)));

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
    for (int round = 0; round < kRounds; ++round) {
        // The main thread's own use: questions, the observers' news, and the snapshot taken afresh.
        (void)workspace.frontmostApplication();
        (void)workspace.runningApplications();
        (void)workspace.isSelfActive();
        snapshot.take(workspace);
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

    EXPECT_EQ(snapshot.taken(), kRounds + 1);
    EXPECT_GT(asked.load(), kRounds / 4) << "the hold thread ran alongside";
    EXPECT_EQ(strangers.load(), 0);
    EXPECT_EQ(holes.load(), 0);
    // Once the desktop is still, the snapshot is where the workspace is (the last activation may still be on its way).
    EXPECT_TRUE(waitUntil([&] {
        snapshot.take(workspace);
        return snapshot.frontmostApplication() == workspace.frontmostApplication() &&
               snapshot.runningApplications() == workspace.runningApplications();
    }));
}

} // namespace
