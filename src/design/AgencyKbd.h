#pragma once

#include "design/DesignWidget.h"

namespace wexora {

// A keyboard-key label: the text alone when plain, else on a small key cap.
class AgencyKbd : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyKbd(const QString& text, bool plain = false, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_plain;
};

} // namespace wexora
