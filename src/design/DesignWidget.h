#pragma once

#include "design/DesignEnvironment.h"

#include <QtWidgets/QWidget>

namespace wexora {

// Base of the kit's self-painting components: draws from the environment of the nearest DesignScope and
// repaints whenever it changes, also after being moved under another scope.
class DesignWidget : public QWidget {
    Q_OBJECT
public:
    explicit DesignWidget(QWidget* parent = nullptr);

    const DesignEnvironment& environment() const;

protected:
    // Called when the environment changed; the default asks for a new layout and a repaint.
    virtual void onEnvironmentChanged();
};

} // namespace wexora
