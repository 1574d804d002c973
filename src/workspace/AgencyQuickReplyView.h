#pragma once

#include "design/DesignWidget.h"

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace wexora {

class AgencyChip;
class AgencyEditor;
class AgencyLabel;
class AgencyQuickReplyController;
class StyledButton;

// The quick reply's whole content: a 560 × 580 card with the selected message, the two reply directions,
// the draft editor, the request state and notices, and the put-back, copy, continue and close actions.
// Everything it shows and does goes through the controller.
class AgencyQuickReplyView : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 580;

    explicit AgencyQuickReplyView(AgencyQuickReplyController& controller, QWidget* parent = nullptr);

    AgencyEditor* editor() const { return m_editor; }
    StyledButton* primaryButton() const { return m_primary; }
    // Re-reads the controller.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildStatus();

    AgencyQuickReplyController& m_controller;
    QWidget* m_content = nullptr;
    AgencyLabel* m_source = nullptr;
    AgencyLabel* m_message = nullptr;
    QScrollArea* m_messageScroll = nullptr;
    AgencyChip* m_clarify = nullptr;
    AgencyChip* m_boundary = nullptr;
    AgencyEditor* m_editor = nullptr;
    QVBoxLayout* m_status = nullptr;
    StyledButton* m_primary = nullptr;
    StyledButton* m_secondary = nullptr;
    AgencyLabel* m_footer = nullptr;
};

// The floating panel the quick reply shows in: frameless, above other windows, centred on the screen under
// the pointer. X11 gives keys only to the active window, so presenting activates it; Esc closes.
class AgencyQuickPanel : public QWidget {
    Q_OBJECT

public:
    explicit AgencyQuickPanel(AgencyQuickReplyController& controller, QWidget* parent = nullptr);

    std::function<void()> onEscape;
    AgencyQuickReplyView* view() const { return m_view; }
    // Refills, places, shows and activates the panel with the editor focused.
    void present();
    // Where the panel goes: centred in the visible area of the screen under the pointer.
    static QPoint origin(const QRect& visibleArea);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AgencyQuickReplyController& m_controller;
    class AgencyThemed* m_themed;
    AgencyQuickReplyView* m_view;
};

} // namespace wexora
