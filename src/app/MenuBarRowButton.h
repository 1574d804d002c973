#pragma once

#include "app/MenuBarRow.h"
#include "design/DesignWidget.h"

namespace wexora {

// One popover row: symbol, title and, for the first row, the Ctrl+Shift+H badge, over a rounded background that
// takes the palette's selected colour while the pointer is on it. The whole row is clickable.
class MenuBarRowButton final : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 32;

    explicit MenuBarRowButton(const MenuBarRowInfo& info, QWidget* parent = nullptr);
    MenuBarRow row() const { return m_info.row; }
    QString title() const { return m_info.title; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    QSize sizeHint() const override;

signals:
    void clicked(wexora::MenuBarRow row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MenuBarRowInfo m_info;
    bool m_hovered = false;
};

} // namespace wexora
