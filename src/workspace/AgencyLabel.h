#pragma once

#include "design/DesignWidget.h"
#include "design/FontWeight.h"
#include "design/Symbol.h"

#include <QtGui/QColor>

#include <optional>

namespace wexora {

struct AgencyPalette;

// A line (or a wrapped paragraph) of workspace text in one of the palette's text colours, with an optional
// symbol in front.
class AgencyLabel : public DesignWidget {
    Q_OBJECT

public:
    enum class Tone { ink, muted, soft, success, danger };
    // How lines are set: the line height as a multiple of the type size, the symbol's size (as a multiple) and
    // its gap to the text, and whether a single line may be elided below its natural width.
    struct Setting {
        double lineHeight = 1.25;
        double symbolScale = 0.9;
        double symbolGap = 4;
        bool elides = true;
    };

    AgencyLabel(const QString& text, double size, FontWeight weight, Tone tone, QWidget* parent = nullptr);
    AgencyLabel(const QString& text, double size, FontWeight weight, Tone tone, Setting setting,
                QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Wraps at the width instead of eliding.
    void setWrapping(bool wrapping);
    void setLetterSpacing(double spacing);
    Tone tone() const { return m_tone; }
    void setTone(Tone tone);
    void setSymbol(std::optional<Symbol> symbol);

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
    Setting m_setting;
    std::optional<Symbol> m_symbol;
    // The text's width on one line, which layouts ask for many times while a page settles.
    mutable std::optional<double> m_advance;
};

QColor agencyLabelColor(const AgencyPalette& palette, AgencyLabel::Tone tone);

} // namespace wexora
