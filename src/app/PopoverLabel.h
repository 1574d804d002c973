#pragma once

#include "design/DesignWidget.h"
#include "design/FontWeight.h"

namespace wexora {

// One line of popover text in the palette's ink or soft colour.
class PopoverLabel final : public DesignWidget {
    Q_OBJECT

public:
    enum class Tone { ink, soft };

    PopoverLabel(QString text, double size, FontWeight weight, Tone tone, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_size;
    FontWeight m_weight;
    Tone m_tone;
};

} // namespace wexora
