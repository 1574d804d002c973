#pragma once

#include "design/DesignWidget.h"

#include <QtGui/QColor>

#include <optional>

namespace wexora {

// A small chip of one colour: the given one, else `success` in the agency look or the skin's `safe`; text in
// it, background the same colour at 0.14.
class InfoChip : public DesignWidget {
    Q_OBJECT
public:
    explicit InfoChip(const QString& text, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    QColor chipColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString m_text;
    std::optional<QColor> m_color;
};

} // namespace wexora
