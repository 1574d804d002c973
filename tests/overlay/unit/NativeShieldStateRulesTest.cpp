#include "overlay/NativeShieldStateRules.h"

#include "stores/ProtectedChat.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using State = NativeShieldState;
using Status = NativePetStatus;

TEST(NativeShieldStateRules, StateOfAReadChat)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    ProtectedChat chat;
    chat.title = QStringLiteral("项目群");
    chat.source = ChatSource::wecom;
    ProtectedChat presenting = chat;
    presenting.pauseWhilePresenting = true;
    struct Case {
        const char* what;
        std::optional<QDateTime> pausedUntil;
        std::optional<ProtectedChat> chat;
        bool settling;
        NativeShieldChoice expected;
    };
    const Case cases[] = {
        {"paused a minute more", now.addSecs(60), chat, true, {State::paused, Status::paused, false, false, false}},
        {"a pause that ended", now.addSecs(-60), chat, false, {State::protectedChat, std::nullopt, true, true, false}},
        {"a pause ending now is over", now, chat, false, {State::protectedChat, std::nullopt, true, true, false}},
        {"not protected",
         std::nullopt,
         std::nullopt,
         true,
         {State::unprotected, Status::unprotected, false, false, false}},
        {"paused while presenting",
         std::nullopt,
         presenting,
         true,
         {State::presentationPaused, Status::presentationPaused, false, false, true}},
        {"a switch being settled: full cover",
         std::nullopt,
         chat,
         true,
         {State::protectedChat, Status::takeover, true, false, false}},
        {"shielded", std::nullopt, chat, false, {State::protectedChat, std::nullopt, true, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseShieldState(c.pausedUntil, now, c.chat, c.settling), c.expected) << c.what;
}

TEST(NativeShieldStateRules, PetStatusOfAShieldedChat)
{
    struct Case {
        bool unreadable;
        std::optional<Status> issue;
        bool processing;
        bool thorn;
        Status expected;
    };
    const Case cases[] = {
        {true, Status::serviceDown, true, true, Status::unreadable},
        {false, Status::serviceDown, true, true, Status::serviceDown},
        {false, std::nullopt, true, true, Status::processing},
        {false, std::nullopt, false, true, Status::thorn},
        {false, std::nullopt, false, false, Status::idle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nativePetStatus(c.unreadable, c.issue, c.processing, c.thorn), c.expected)
            << toString(c.expected).toStdString();
    }
}

} // namespace
} // namespace wexora
