#pragma once

#include "design/DesignWidget.h"

class QVBoxLayout;

namespace wexora {

class AgencyController;

// The first-run welcome card the moment page shows among its side cards until the user collapses it: try the
// sample, connect the chat clients, and (while signed out) sign in. "收起" completes the guide for good.
class AgencyGuideCard : public DesignWidget {
    Q_OBJECT

public:
    explicit AgencyGuideCard(AgencyController& controller, QWidget* parent = nullptr);

    // Re-reads the signed-in state (the sign-in step shows only while signed out).
    void refresh();
    bool showsSignIn() const { return m_signIn != nullptr && !m_signIn->isHidden(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgencyController& m_controller;
    QWidget* m_signIn = nullptr;
};

} // namespace wexora
