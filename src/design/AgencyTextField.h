#pragma once

#include "design/DesignWidget.h"

class QLineEdit;

namespace wexora {

// A single-line field at least 34 points high on a radius-8 `editor` box; its border follows focus and the
// pointer like the editor's. Return reports `submitted` and changes nothing.
class AgencyTextField : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyTextField(const QString& placeholder, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isFocused() const { return m_focused; }
    bool isHovering() const { return m_hovering; }
    QLineEdit* field() const { return m_field; }

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
    bool m_focused = false;
    bool m_hovering = false;
};

} // namespace wexora
