#include "sendguard/NativeCoolCheckPanel.h"

#include "overlay/FirstMouseHostingView.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "sendguard/NativeCoolCheckView.h"

#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

namespace wexora {

namespace {

// The card itself, without the room for its shadow: all a desktop without a compositing manager shows of the
// panel, whose clear pixels it would paint black.
QRegion cardRegion(const QRect& panel)
{
    const int padding = NativeCoolCheckView::kOuterPadding;
    QPainterPath card;
    card.addRoundedRect(QRectF(panel).adjusted(padding, padding, -padding, -padding), 16, 16);
    return QRegion(card.toFillPolygon().toPolygon(), Qt::WindingFill) & panel;
}

} // namespace

NativeCoolCheckPanel::NativeCoolCheckPanel(NativeCoolCheckModel& model)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus);
    // Unmanaged and click-through until given its input shape: the whole card takes clicks.
    ClickThroughOverlay::prepare(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_view = new NativeCoolCheckView(model);
    m_host = new FirstMouseHostingView(m_view, this);
    m_overlay = new ClickThroughOverlay(
        this, [this](const QRect&) { return geometry(); }, this);
    // A click into the chat raises it over the card: raised again as the desktop restacks.
    connect(m_overlay, &ClickThroughOverlay::stackingChanged, this, [this] {
        if (isVisible())
            raise();
    });
    resize(0, 0);
}

NativeCoolCheckPanel::~NativeCoolCheckPanel() = default;

void NativeCoolCheckPanel::setFrame(const QRectF& frame)
{
    if (m_frame == frame)
        return;
    m_frame = frame;
    setGeometry(frame.toRect());
    m_host->setGeometry(rect());
    giveShapes();
    if (isVisible())
        repaint();
}

void NativeCoolCheckPanel::orderFront()
{
    if (isVisible())
        return;
    show();
    giveShapes();
    raise();
}

void NativeCoolCheckPanel::giveShapes()
{
    if (!m_overlay)
        return;
    m_overlay->setInputRegion(QRegion(rect()));
    m_overlay->setShownRegion(cardRegion(rect()));
}

void NativeCoolCheckPanel::orderOut()
{
    hide();
}

} // namespace wexora
