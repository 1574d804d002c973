#pragma once

#include "design/DesignWidget.h"
#include "design/Skin.h"

#include <QtCore/QList>
#include <QtCore/QSet>

namespace wexora {

// The skinned segmented picker over (value, label) options, identified by index. Clicking an enabled segment
// sets the selection (the caller's binding) and reports it; disabled options are drawn at 0.4 and do nothing.
class SkinSegmented : public DesignWidget {
    Q_OBJECT
public:
    SkinSegmented(QStringList labels, int selection, QSet<int> disabled = {}, QWidget* parent = nullptr);

    int selection() const { return m_selection; }
    void setSelection(int index);
    QList<QRectF> segmentRects() const;
    // The text colour of the selected segment in the glass skins, which is drawn white.
    static QColor selectedGlassInk(const Skin& skin);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont font(bool selected) const;

    QStringList m_labels;
    int m_selection;
    QSet<int> m_disabled;
};

} // namespace wexora
