#include "base/ChatSource.h"
#include "base/LogLevel.h"
#include "stores/FeedbackStore.h"
#include "stores/ProtectedChat.h"
#include "stores/SecretStore.h"
#include "stores/ShieldStore.h"
#include "stores/SkinID.h"
#include "stores/WexoraCostumeID.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace wexora;
using namespace Qt::StringLiterals;

namespace {

// The names are what the preferences and the event log hold.
TEST(StoredEnumNames, EnumerationsUseExactlyTheirCaseNames)
{
    expectCaseNames(allCases<LogLevel>(), {"debug", "info", "warn", "error"}, fromString<LogLevel>);
    expectCaseNames(allCases<ChatSource>(), {"feishu", "wecom", "dingtalk"}, fromString<ChatSource>);
    expectCaseNames(allCases<SkinID>(), {"glass", "soft", "fire", "neon"}, fromString<SkinID>);
    expectCaseNames(allCases<WexoraCostumeID>(), {"standard", "cny"}, fromString<WexoraCostumeID>);
    expectCaseNames(allCases<ProtectedChat::Kind>(), {"direct", "group"}, fromString<ProtectedChat::Kind>);
    expectCaseNames(allCases<FeedbackStore::Reason>(), {"missedInfo", "meaningChanged", "tooSoft", "unnecessary"},
                    fromString<FeedbackStore::Reason>);
}

TEST(StoredEnumNames, LogLevelsShowInUpperCase)
{
    QStringList shown;
    for (const LogLevel level : allCases<LogLevel>())
        shown.append(upperName(level));
    EXPECT_EQ(shown, QStringList({u"DEBUG"_s, u"INFO"_s, u"WARN"_s, u"ERROR"_s}));
}

// Logged by name: the event log's readers match on them.
TEST(StoredEnumNames, LoggedOutcomesUseExactlyTheirCaseNames)
{
    expectCaseNames(allCases<SecretStoreError>(), {"unavailable", "undecodable"}, fromString<SecretStoreError>);
    expectCaseNames(allCases<ShieldStore::AddChatOutcome>(), {"added", "unchanged", "refused"},
                    fromString<ShieldStore::AddChatOutcome>);
}

} // namespace
