#pragma once

// The JSON form of a Feishu web message's structured content, as the transport script writes it. The
// types live with the engine, which carries them inside shielded messages.

#include "engine/FeishuRichContent.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <optional>

namespace wexora {

QJsonObject toJson(const FeishuRichBlock::Span& span);
QJsonObject toJson(const FeishuRichBlock& block);
QJsonObject toJson(const FeishuRichContent& content);

// Strict: a missing required key or a value of another type fails the whole record.
std::optional<FeishuRichBlock::Span> feishuRichSpanFromJson(const QJsonValue& value);
std::optional<FeishuRichBlock> feishuRichBlockFromJson(const QJsonValue& value);
std::optional<FeishuRichContent> feishuRichContentFromJson(const QJsonValue& value);

} // namespace wexora
