#pragma once

#include "ClientProcess.h"
#include "platform/DBusInputMethodWatcher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace wexora::testing {

// A real input method for a desktop fixture: ibus with its pinyin engine under a home folder of its own, and
// the watcher that follows it. The fixture calls `start` before its own set-up (to hand the watcher and the
// client environment on) and `ready` after it; after each it returns when the test was skipped or failed.
class IbusPinyinInput {
public:
    // Skips the test without a desktop or without ibus and its pinyin engine; fails it when ibus never answers.
    void start(const QString& imModuleVariable)
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        if (!IbusSession::available())
            GTEST_SKIP() << "needs ibus and ibus-libpinyin";
        ASSERT_TRUE(m_ibus.start()) << "ibus never answered";
        m_watcher = std::make_shared<DBusInputMethodWatcher>(
            DBusInputMethodWatcher::Options{.ibusAddress = m_ibus.address(), .watchFcitx = false});
        m_clientEnvironment = m_ibus.clientEnvironment(imModuleVariable);
    }

    // Once the client is focused: the watcher follows ibus, and pinyin is the engine of its input context.
    void ready()
    {
        ASSERT_TRUE(m_watcher->watchingIbus());
        ASSERT_TRUE(m_ibus.usePinyin());
    }

    const std::shared_ptr<DBusInputMethodWatcher>& watcher() const { return m_watcher; }
    // NAME=value entries that make the test's client type through this ibus.
    const QStringList& clientEnvironment() const { return m_clientEnvironment; }

private:
    TempDir m_home;
    IbusSession m_ibus{m_home.path()};
    std::shared_ptr<DBusInputMethodWatcher> m_watcher;
    QStringList m_clientEnvironment;
};

} // namespace wexora::testing
