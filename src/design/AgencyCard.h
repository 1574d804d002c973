#pragma once

#include "design/DesignWidget.h"

#include <QtGui/QColor>

#include <optional>

class QVBoxLayout;

namespace wexora {

// A card around content: padding on all edges, a radius-14 background (`surface` unless a fill is given) and
// a `stroke` hairline inside the edge. Add content to its layout.
class AgencyCard : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyCard(double padding = 16, std::optional<QColor> fill = std::nullopt, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    QVBoxLayout* m_layout;
};

} // namespace wexora
