#pragma once

#include "design/DesignEnvironment.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace wexora {

class DesignScope;

// Base of the kit's self-painting components: draws from the environment of the nearest DesignScope and
// repaints whenever it changes, also after being moved under another scope.
class DesignWidget : public QWidget {
    Q_OBJECT
public:
    explicit DesignWidget(QWidget* parent = nullptr);

    const DesignEnvironment& environment() const;

protected:
    bool event(QEvent* event) override;
    // Called when the environment changed; the default asks for a new layout and a repaint.
    virtual void onEnvironmentChanged();

private:
    void attach();

    QPointer<DesignScope> m_scope;
    QMetaObject::Connection m_connection;
};

} // namespace wexora
