#pragma once

#include "design/Skin.h"
#include "engine/ToneTag.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace wexora {

class DesignScope;
class NativeCoolCheckModel;

// The tone tag's chip label; the fire skin speaks of gunpowder for the first two.
QString coolCheckToneLabel(ToneTag tag, SkinID skin);

// The cool-check card: renders every state of its model and forwards each button press to exactly one of the
// model's callbacks. It keeps no state of its own and handles no keys.
class NativeCoolCheckView : public QWidget {
    Q_OBJECT
public:
    explicit NativeCoolCheckView(NativeCoolCheckModel& model, QWidget* parent = nullptr);

    // Room around the card for its shadow.
    static constexpr int kOuterPadding = 6;

    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutScope();

    QPointer<NativeCoolCheckModel> m_model;
    DesignScope* m_scope = nullptr;
};

} // namespace wexora
