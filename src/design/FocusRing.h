#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

namespace wexora {

// The ring drawn over the focused widget, in its window; it takes no clicks.
class FocusRingView final : public QWidget {
    Q_OBJECT
public:
    explicit FocusRingView(QWidget* parent = nullptr);
    // The widget whose scope's focus colour the ring takes.
    void setTarget(QWidget* target);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QWidget> m_target;
};

// Shows where the keyboard focus is in the application's own windows. The kit's controls paint themselves and
// draw no focus of their own, so one ring, laid over whichever widget has the focus, serves them all. It shows
// when the focus came from the keyboard (Tab, a shortcut, a window's activation, the program) and not after a
// click, which already says where the focus went; text fields are left alone, their caret and border show it.
// Menus and the menu bar draw their own current item.
class FocusRing final : public QObject {
    Q_OBJECT
public:
    // Follows the focus of every widget of the application from now on.
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // The widget the ring is drawn around, whether it shows, and where (in its window's coordinates).
    QWidget* target() const { return m_target; }
    bool isShown() const;
    QRect ringGeometry() const;
    FocusRingView* view() const { return m_view; }

    // Whether a widget shows its own focus, so the ring leaves it alone.
    static bool showsItsOwnFocus(const QWidget* widget);
    // The ring's rectangle in the window for a widget: the widget grown by the ring's gap, cut to what of it is
    // visible through its parents (a control scrolled half out of view gets a ring over the half that shows).
    static QRect ringRect(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusMovedTo(QWidget* widget, Qt::FocusReason reason);
    void watchChain();
    void place();

    QPointer<QWidget> m_target;
    QPointer<FocusRingView> m_view;
    QList<QPointer<QWidget>> m_chain;
    bool m_fromKeyboard = false;
};

} // namespace wexora
