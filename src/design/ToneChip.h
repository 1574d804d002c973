#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// The tag that names a message's thorn, in the skin's thorn colours; fire leads it with a 6-point dot.
// It has only the skin look.
class ToneChip : public DesignWidget {
    Q_OBJECT
public:
    explicit ToneChip(const QString& text, QWidget* parent = nullptr);

    static QColor fireDotColor() { return QColor(255, 138, 92); }
    bool showsDot() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString m_text;
};

} // namespace wexora
