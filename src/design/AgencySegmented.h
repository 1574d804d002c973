#pragma once

#include "design/DesignWidget.h"
#include "design/Symbol.h"

#include <QtCore/QList>

#include <optional>

namespace wexora {

// A segmented control. The caller owns the selection: a click reports the segment (also the selected one)
// through `activated`, and the caller sets the selection back. Items are identified by their index.
class AgencySegmented : public DesignWidget {
    Q_OBJECT
public:
    struct Item {
        QString label;
        std::optional<Symbol> icon;
    };

    explicit AgencySegmented(QList<Item> items, int selection = -1, bool compact = false, QWidget* parent = nullptr);

    int selection() const { return m_selection; }
    void setSelection(int index);
    // The segment rectangles, in widget coordinates.
    QList<QRectF> segmentRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double segmentWidth(const Item& item) const;

    QList<Item> m_items;
    int m_selection;
    bool m_compact;
};

} // namespace wexora
