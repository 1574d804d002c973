#include "platform/gui/OffscreenWebView.h"

#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

OffscreenWebView::OffscreenWebView(const QString& title, const QString& identifier, QRect frame, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint),
      m_view(new QWebEngineView(this))
{
    setWindowTitle(title);
    setObjectName(identifier);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setGeometry(frame);
    show();
    lower();
}

void OffscreenWebView::setPage(QWebEnginePage* page)
{
    m_view->setPage(page);
}

} // namespace wexora
