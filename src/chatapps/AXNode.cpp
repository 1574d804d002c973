#include "chatapps/AXNode.h"

namespace wexora {

std::optional<QString> AXNode::displayText() const
{
    if (value && !value->isEmpty()) {
        return value;
    }
    if (role == QLatin1String("AXStaticText")) {
        if (title && !title->isEmpty()) {
            return title;
        }
        if (descriptionText && !descriptionText->isEmpty()) {
            return descriptionText;
        }
    }
    return std::nullopt;
}

} // namespace wexora
