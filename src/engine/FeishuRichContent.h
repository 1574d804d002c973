#pragma once

#include "engine/FeishuRichBlock.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// The structured content of a Feishu web message. The engine only carries it inside a shielded
// message; reading it from the page belongs to the chat-app layer.
struct FeishuRichContent {
    std::optional<QString> kind;  // "card", "image", "post", "file", "video" or "text"
    std::optional<QString> quote; // the quoted message, with its sender and "：" when shown
    QList<FeishuRichBlock> blocks;

    bool operator==(const FeishuRichContent&) const = default;
};

} // namespace wexora
