#pragma once

#include <QtCore/QObject>

namespace wexora {

// A unique_ptr deleter for objects that may still be inside one of their own signals when released.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace wexora
