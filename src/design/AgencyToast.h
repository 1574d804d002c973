#pragma once

#include "design/DesignWidget.h"
#include "design/Symbol.h"

namespace wexora {

// A transient confirmation: symbol and text on a dark capsule with a soft shadow. The caller shows and
// removes it. The widget keeps a margin around the capsule for the shadow.
class AgencyToast : public DesignWidget {
    Q_OBJECT
public:
    AgencyToast(const QString& text, Symbol icon, QWidget* parent = nullptr);

    static constexpr int kShadowMargin = 18;
    // The capsule, in widget coordinates.
    QRectF capsuleRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The whole toast, shadow included, is drawn at this opacity (its entrance and exit fade it).
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Symbol m_icon;
    double m_opacity = 1;
};

} // namespace wexora
