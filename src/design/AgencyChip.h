#pragma once

#include "design/Symbol.h"

#include <QtWidgets/QAbstractButton>

#include <optional>

namespace wexora {

// A toggle-like chip: selected or not as the caller says; a click only reports (clicked).
class AgencyChip : public QAbstractButton {
    Q_OBJECT
public:
    AgencyChip(const QString& text, bool selected, std::optional<Symbol> icon = std::nullopt,
               QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    std::optional<Symbol> m_icon;
};

} // namespace wexora
