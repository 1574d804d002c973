#include "chatapps/FeishuWebRowRules.h"

#include <array>

namespace wexora {

bool isNonMessageRowClass(const std::optional<QString>& className)
{
    static constexpr std::array<QLatin1StringView, 5> kMarks{
        QLatin1StringView("a11y_feed_card"), QLatin1StringView("feed_card"), QLatin1StringView("date-divider"),
        QLatin1StringView("messageitem-divider"), QLatin1StringView("welcome")};
    const QString lower = className.value_or(QString()).toLower();
    for (const auto mark : kMarks) {
        if (lower.contains(mark))
            return true;
    }
    return false;
}

QList<FeishuRichBlock> imageBlocks(const FeishuRichContent& content)
{
    QList<FeishuRichBlock> images;
    for (const auto& block : content.blocks) {
        if (block.t == QLatin1String("img"))
            images.append(block);
    }
    return images;
}

} // namespace wexora
