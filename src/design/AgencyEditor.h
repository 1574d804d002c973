#pragma once

#include "design/AgencyPalette.h"
#include "design/DesignWidget.h"

class QPlainTextEdit;

namespace wexora {

// A multi-line editor: a plain text editor on a radius-14 box, the placeholder drawn under it while the
// text is empty and no input method composes in it. `home` has no visible border; `textarea` shows `stroke`,
// a fixed grey under the pointer and `ink` while focused. Focus can be driven from outside (setFocused) and is reported (focusedChanged).
class AgencyEditor : public DesignWidget {
    Q_OBJECT
public:
    enum class Style { home, textarea };

    AgencyEditor(const QString& placeholder, double minHeight, Style style, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);
    bool isHovering() const { return m_hovering; }
    QPlainTextEdit* editor() const { return m_edit; }

    // The border of each state; the hover grey is not a palette token: 74/255 on dark, 208/255 on light.
    static QColor borderColor(Style style, bool focused, bool hovering, const AgencyPalette& palette);
    static QColor hoverGrey(const AgencyPalette& palette);

signals:
    void textChanged(const QString& text);
    void focusedChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_placeholder;
    Style m_style;
    QPlainTextEdit* m_edit;
    bool m_focused = false;
    bool m_hovering = false;
    bool m_composing = false;
};

} // namespace wexora
