#pragma once

#include "design/ButtonStyle.h"
#include "design/Symbol.h"

#include <QtWidgets/QAbstractButton>

#include <optional>

namespace wexora {

// A push button drawn in one of the kit's styles; the style can change at run time. Clicks are reported by
// QAbstractButton::clicked. Hover changes nothing.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    StyledButton(const QString& text, ButtonStyle style, QWidget* parent = nullptr);

    ButtonStyle style() const { return m_style; }
    void setStyle(ButtonStyle style);
    void setSymbol(std::optional<Symbol> symbol);
    // Text and symbol in the palette's danger colour, for a destructive action drawn in a plain style.
    void setDanger(bool danger);

    ButtonLook look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonStyle m_style;
    std::optional<Symbol> m_symbol;
    bool m_danger = false;
};

} // namespace wexora
