#include "chatapps/ConversationSettler.h"

#include "chatapps/ConversationTitles.h"
#include "engine/MessageFingerprint.h"

namespace wexora {

void ConversationSettler::reset()
{
    currentKey.reset();
    currentKeys.clear();
    candidate.reset();
}

bool ConversationSettler::settle(const std::optional<ConversationSnapshot>& snapshot)
{
    if (!snapshot) {
        reset();
        return false;
    }
    QStringList keys;
    keys.reserve(snapshot->messages.size());
    for (const ConversationMessage& message : snapshot->messages) {
        keys.append(message.key());
    }
    const QString titleKey = messageFingerprint(normalizedConversationTitle(snapshot->title));
    if (currentKey == titleKey) {
        candidate.reset();
        currentKeys = keys;
        return false;
    }
    const bool fresh = keys.isEmpty() || keys != currentKeys;
    if (candidate && candidate->key == titleKey) {
        const int reads = candidate->reads + 1;
        if (reads >= 6 || (candidate->messages == keys && fresh)) {
            currentKey = titleKey;
            currentKeys = keys;
            candidate.reset();
            return true;
        }
        candidate->messages = keys;
        candidate->reads = reads;
        return false;
    }
    candidate = Candidate{titleKey, keys, 1};
    return false;
}

} // namespace wexora
