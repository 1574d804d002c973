#include "workspace/NativePutBack.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(PutBackRefusalTest, ConversationIsCheckedBeforeTheComposer)
{
    struct Case {
        const char* name;
        QString expected;
        std::optional<QString> current;
        ComposerState composer;
        std::optional<QString> refusal;
    };
    const QString same = QStringLiteral("项目群");
    const Case cases[] = {
        {"title unreadable", same, std::nullopt, ComposerState::empty, putback::kConversationChanged},
        {"title unreadable beats a busy composer", same, std::nullopt, ComposerState::hasContent,
         putback::kConversationChanged},
        {"expected blank", QStringLiteral("  "), QStringLiteral("  "), ComposerState::empty,
         putback::kConversationChanged},
        {"other conversation", same, QStringLiteral("老板"), ComposerState::notFound, putback::kConversationChanged},
        {"no composer", same, same, ComposerState::notFound, putback::kNoComposer},
        {"composer in use", same, same, ComposerState::hasContent, putback::kComposerBusy},
        {"surrounding blanks count as the same", QStringLiteral(" 项目群\n"), QStringLiteral("项目群 "),
         ComposerState::empty, std::nullopt},
        {"all clear", same, same, ComposerState::empty, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(putBackRefusal(c.expected, c.current, c.composer), c.refusal) << c.name;
}

TEST(PutBackRefusalTest, ZeroWidthSpacesAndBlanksCountAsAnEmptyComposer)
{
    EXPECT_EQ(composerStateOf(std::nullopt), ComposerState::empty);
    EXPECT_EQ(composerStateOf(QStringLiteral("\u200B \n\u200B")), ComposerState::empty);
    EXPECT_EQ(composerStateOf(QStringLiteral("\u200B好")), ComposerState::hasContent);
}

} // namespace
} // namespace wexora
