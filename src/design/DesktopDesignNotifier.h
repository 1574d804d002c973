#pragma once

#include "platform/Appearance.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace wexora {

// Holds the desktop appearance the outermost design scopes start from and tells them when it changes (or is
// set). One per process; only DesignScope uses it.
class DesktopDesignNotifier final : public QObject {
    Q_OBJECT
public:
    static DesktopDesignNotifier& instance();

    QPointer<Appearance> desktop;

signals:
    void changed();
};

} // namespace wexora
