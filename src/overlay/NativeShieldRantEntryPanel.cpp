#include "overlay/NativeShieldRantEntryPanel.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "overlay/NativeShieldModel.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace wexora {

namespace {
using namespace Qt::StringLiterals;

constexpr double kRantPadH = 10;
// The counter key as a Linux user presses it (⌥⌘J on the original desktop).
const auto kTooltip = u"回击 Ctrl+Alt+J"_s;
const QColor kLightOutline(213, 220, 238);
} // namespace

NativeShieldRantEntryView::NativeShieldRantEntryView(Skin skin, bool isNeon, std::function<void()> action,
                                                     QWidget* parent)
    : QAbstractButton(parent)
{
    setText(u"回击"_s);
    setToolTip(kTooltip);
    setAccessibleName(u"回击"_s);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setContent(std::move(skin), isNeon, std::move(action));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void NativeShieldRantEntryView::setContent(Skin skin, bool isNeon, std::function<void()> action)
{
    // Stacking hands the content over several times a second; a repaint (and the window's flush) is due only
    // when what the capsule is drawn with changed.
    const bool looksTheSame = isNeon == m_isNeon && skin.id == m_skin.id && skin.ink == m_skin.ink &&
                              skin.card == m_skin.card && skin.border == m_skin.border &&
                              skin.thornInk == m_skin.thornInk && skin.thornBg == m_skin.thornBg;
    m_skin = std::move(skin);
    m_isNeon = isNeon;
    m_action = std::move(action);
    if (!looksTheSame)
        QWidget::update();
}

QColor NativeShieldRantEntryView::labelColor() const
{
    return m_isNeon ? m_skin.ink : m_skin.thornInk;
}

QColor NativeShieldRantEntryView::capsuleColor() const
{
    return m_isNeon ? m_skin.card : m_skin.thornBg;
}

QColor NativeShieldRantEntryView::outlineColor() const
{
    return m_isNeon ? m_skin.border : kLightOutline;
}

QFont NativeShieldRantEntryView::labelFont() const
{
    return designFont(12, FontWeight::semibold, m_skin.id == SkinID::soft);
}

QSize NativeShieldRantEntryView::sizeHint() const
{
    return QSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
}

void NativeShieldRantEntryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, kWidth, kHeight);
    painter.fillPath(capsule(frame), capsuleColor());
    strokeInside(painter, frame, kHeight / 2, outlineColor());
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    painter.drawText(frame.adjusted(kRantPadH, 0, -kRantPadH, 0), Qt::AlignCenter, text());
}

QRegion NativeShieldRantEntryPanel::shownRegion() const
{
    if (!m_host || m_host->width() <= 0 || m_host->height() <= 0)
        return {};
    const QRect area = m_host->geometry();
    return QRegion(capsule(QRectF(area)).toFillPolygon().toPolygon(), Qt::WindingFill) & area;
}

std::unique_ptr<NativeShieldRantEntryPanel> NativeShieldRantEntryPanel::make(NativeShieldModel& model)
{
    return std::unique_ptr<NativeShieldRantEntryPanel>(new NativeShieldRantEntryPanel(model));
}

NativeShieldRantEntryPanel::NativeShieldRantEntryPanel(NativeShieldModel& model)
{
    // Unmanaged, so the window manager neither frames it nor gives it the focus; the stacking step puts it
    // above the shield panel.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    const Skin& skin = model.skin();
    QPointer<const NativeShieldModel> weak(&model);
    m_host = new NativeShieldRantEntryView(skin, skin.id == SkinID::neon, [weak] {
        if (weak)
            weak->rant();
    });
    m_host->setParent(this);
    m_host->setGeometry(0, 0, static_cast<int>(NativeShieldRantEntryView::kWidth),
                        static_cast<int>(NativeShieldRantEntryView::kHeight));
    resize(0, 0);
}

void NativeShieldRantEntryPanel::update(const NativeShieldModel& model, const QRectF& frame)
{
    if (m_host) {
        const Skin& skin = model.skin();
        QPointer<const NativeShieldModel> weak(&model);
        m_host->setContent(skin, skin.id == SkinID::neon, [weak] {
            if (weak)
                weak->rant();
        });
        m_host->setGeometry(0, 0, qRound(frame.width()), qRound(frame.height()));
    }
    if (m_frame == frame)
        return;
    m_frame = frame;
    setGeometry(qtRectFromScreen(frame).toRect());
    if (isVisible())
        repaint();
}

QRectF rantEntryFrame(const std::optional<QRectF>& petTile, double width, double height)
{
    constexpr double w = NativeShieldRantEntryView::kWidth;
    constexpr double h = NativeShieldRantEntryView::kHeight;
    double x = std::max(width - w - 10, 10.0);
    double y = 10;
    if (petTile && petTile->width() > 0 && petTile->height() > 0) {
        const QRectF grown = QRectF(x, y, w, h).adjusted(-4, -4, 4, 4);
        if (grown.intersects(*petTile)) {
            const double leftX = petTile->left() - 8 - w;
            if (leftX >= 10) {
                x = leftX;
                y = petTile->top();
            } else {
                y = petTile->bottom() + 8;
            }
        }
    }
    const double limit = height - 120;
    if (limit < y + h)
        y = std::max(limit - h, 10.0);
    return QRectF(x, y, w, h);
}

} // namespace wexora
