#pragma once

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

class QWebEngineView;
class QWebEnginePage;

namespace wexora {

// A borderless window far outside every screen that gives a browser page a real viewport (layout,
// scrolling and lazy loading behave as on screen) without the user ever seeing or reaching it: it takes
// no focus, no mouse and no keyboard. On X11 it bypasses the window manager, which would otherwise pull it
// back onto a screen; Wayland lets no client place its windows, so there it needs the offscreen platform.
class OffscreenWebView : public QWidget {
    Q_OBJECT

public:
    OffscreenWebView(const QString& title, const QString& identifier, QRect frame, QWidget* parent = nullptr);

    QWebEngineView* view() const { return m_view; }
    // Shows `page` in the view; the page stays owned by the caller.
    void setPage(QWebEnginePage* page);

private:
    QWebEngineView* m_view;
};

} // namespace wexora
