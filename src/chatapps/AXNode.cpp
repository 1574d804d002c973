#include "chatapps/AXNode.h"

#include "platform/AXNames.h"

namespace wexora {

std::optional<QString> AXNode::displayText() const
{
    if (value && !value->isEmpty()) {
        return value;
    }
    if (role == ax::role::staticText) {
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
