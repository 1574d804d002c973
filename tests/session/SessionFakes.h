#pragma once

#include "backend/LLMBackend.h"
#include "base/LogEvent.h"
#include "platform/LoginItemService.h"
#include "session/SessionAccount.h"
#include "session/ShieldSession.h"
#include "stores/EventLogger.h"
#include "support/LoggedEvents.h"

#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace wexora {

// The skin texts the session tests' notifications speak with.
inline SessionSkinTexts testSkinTexts()
{
    return SessionSkinTexts{.loginExpiredTitle = QStringLiteral("飞书登录过期"),
                            .loginExpiredBody = QStringLiteral("请重新登录飞书"),
                            .mascot = QStringLiteral("小盾"),
                            .unit = QStringLiteral("根刺"),
                            .softening = QStringLiteral("正在软化…"),
                            .unsafeText = QStringLiteral("这条没能安全改写")};
}

// The events of a logger's file with one name in one category, in order.
inline std::vector<LogEvent> eventsNamed(EventLogger& logger, const QString& name, const QString& category)
{
    std::vector<LogEvent> found;
    for (const LogEvent& event : loggedEvents(logger)) {
        if (event.category == category && event.name == name)
            found.push_back(event);
    }
    return found;
}

// Lets the event loop run for a while, so queued session work runs.
inline void settleEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The account as the session sees it, set by hand.
class FakeAccount final : public SessionAccount {
public:
    std::optional<QString> userId() const override { return m_userId; }
    std::optional<QString> requiredVersion() const override { return m_required; }
    std::optional<QString> errorMessage() const override { return m_error; }
    std::shared_ptr<LLMBackend> relayBackend() const override { return m_userId ? relay : nullptr; }
    std::optional<QString> userSecret() const override { return m_userId ? secret : std::nullopt; }
    QCoro::Task<AccountDeletion> deleteAccount() override
    {
        ++deletions;
        if (deletionAnswer == AccountDeletion::deleted)
            setUserId(std::nullopt);
        co_return deletionAnswer;
    }

    void setUserId(std::optional<QString> value)
    {
        m_userId = std::move(value);
        emit userIdChanged();
    }
    void setRequiredVersion(std::optional<QString> value)
    {
        m_required = std::move(value);
        emit requiredVersionChanged();
    }
    void setErrorMessage(std::optional<QString> value) { m_error = std::move(value); }

    std::shared_ptr<LLMBackend> relay;
    std::optional<QString> secret;
    AccountDeletion deletionAnswer = AccountDeletion::deleted;
    int deletions = 0;

private:
    std::optional<QString> m_userId;
    std::optional<QString> m_required;
    std::optional<QString> m_error;
};

// A login item that remembers its calls and fails when told to.
class RecordingLoginItem final : public LoginItemService {
public:
    std::expected<void, QString> registerItem() override
    {
        calls.append(QStringLiteral("register"));
        if (!failure.isEmpty())
            return std::unexpected(failure);
        registered = true;
        return {};
    }
    std::expected<void, QString> unregisterItem() override
    {
        calls.append(QStringLiteral("unregister"));
        if (!failure.isEmpty())
            return std::unexpected(failure);
        registered = false;
        return {};
    }
    bool isRegistered() const override { return registered; }
    QStringList calls;
    bool registered = false;
    QString failure;
};

} // namespace wexora
