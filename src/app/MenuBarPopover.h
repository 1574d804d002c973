#pragma once

#include <QWidget>

namespace wexora {

// The status item's transient popover, 282 × 296: it closes when the user acts elsewhere. Its content is
// replaced on every opening.
class MenuBarPopover final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{282, 296};

    explicit MenuBarPopover(QWidget* parent = nullptr);
    // Takes ownership; the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};

} // namespace wexora
