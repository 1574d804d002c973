#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// A small section caption: 11 semibold with 1.2 points of tracking, in `soft`.
class AgencySectionLabel : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencySectionLabel(const QString& text, QWidget* parent = nullptr);

    static QFont font();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace wexora
