#pragma once

#include "design/DesignWidget.h"
#include "design/FontWeight.h"
#include "design/Symbol.h"

#include <optional>

namespace wexora {

// A line (or a wrapped paragraph) of workspace text in one of the palette's text colours, with an optional
// symbol in front.
class AgencyLabel : public DesignWidget {
    Q_OBJECT

public:
    enum class Tone { ink, muted, soft, success };

    AgencyLabel(const QString& text, double size, FontWeight weight, Tone tone, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Wraps at the width instead of eliding.
    void setWrapping(bool wrapping);
    void setLetterSpacing(double spacing);
    void setTone(Tone tone);
    void setSymbol(std::optional<Symbol> symbol) { m_symbol = symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrapping; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont font() const;
    double symbolWidth() const;

    QString m_text;
    double m_size;
    FontWeight m_weight;
    Tone m_tone;
    bool m_wrapping = false;
    double m_letterSpacing = 0;
    std::optional<Symbol> m_symbol;
};

} // namespace wexora
