#include "overlay/NativeCardView.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/ScanBeam.h"
#include "design/SymbolPainter.h"
#include "overlay/NativeShieldLayout.h"
#include "overlay/NativeShieldModel.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace wexora {

namespace {
using namespace Qt::StringLiterals;

constexpr double kCardPadH = 12;
constexpr double kPadV = 8;
constexpr double kHeaderHeight = 18;
constexpr double kSpacing = 4;
constexpr double kBodyTop = kPadV + kHeaderHeight + kSpacing;
constexpr double kPeekPad = 9;
constexpr double kSymbolGap = 4;

QFont peekFont()
{
    return designFont(11, FontWeight::semibold);
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}
} // namespace

NativeCardColors NativeCardColors::of(const Skin& skin)
{
    if (skin.id == SkinID::neon)
        return {skin.card, skin.border, skin.card, skin.border, skin.ink, QColor(0, 0, 0, 77)};
    return {Qt::white, QColor(201, 213, 238), Qt::white, QColor(213, 220, 238), skin.secondary, QColor(0, 0, 0, 20)};
}

NativePeekButton::NativePeekButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(u"查看"_s);
    setToolTip(u"查看原消息"_s);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void NativePeekButton::setColors(const NativeCardColors& colors)
{
    m_colors = colors;
    update();
}

QSize NativePeekButton::sizeHint() const
{
    const QFontMetricsF metrics(peekFont());
    return QSize(qCeil(metrics.horizontalAdvance(text()) + 2 * kPeekPad), static_cast<int>(kHeaderHeight));
}

void NativePeekButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    fillContinuous(painter, frame, 9, m_colors.pillFill);
    strokeInside(painter, frame, 9, m_colors.peekBorder);
    painter.setFont(peekFont());
    painter.setPen(m_colors.peekText);
    painter.drawText(frame, Qt::AlignCenter, text());
}

NativeCardText::NativeCardText(QWidget* parent) : QTextEdit(parent)
{
    // The widget's font and wrap mode are handed down to its document: set them alike.
    setFont(designFont(13));
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUpCardTextDocument(*document());
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

void NativeCardText::setText(const QString& text)
{
    if (toPlainText() != text)
        setPlainText(text);
}

int NativeCardText::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(systemCardTextMeasure()(toPlainText(), width)));
}

NativeCardView::NativeCardView(const NativeCard& card, NativeShieldModel& model, const Clock& clock, QWidget* parent)
    : DesignWidget(parent), m_card(card), m_model(&model), m_scan(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_peek = new NativePeekButton(this);
    connect(m_peek, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->peek(m_card.id);
    });
    // Message text is shown as it was read, never interpreted as markup.
    m_text = new NativeCardText(this);
    connect(&m_scan, &ScanClock::phaseChanged, this, qOverload<>(&QWidget::update));
    setGeometry(card.rect.toRect());
    restyle();
}

void NativeCardView::setCard(const NativeCard& card)
{
    if (card == m_card)
        return;
    m_card = card;
    restyle();
}

NativeCardColors NativeCardView::colors() const
{
    return NativeCardColors::of(environment().skin);
}

void NativeCardView::onEnvironmentChanged()
{
    restyle();
    DesignWidget::onEnvironmentChanged();
}

void NativeCardView::restyle()
{
    const Skin& skin = environment().skin;
    const bool pending = m_card.kind == NativeCard::Kind::pending;
    m_peek->setVisible(!pending);
    m_peek->setColors(NativeCardColors::of(skin));
    m_text->setVisible(!pending);
    m_text->setText(pending ? QString() : m_card.text);
    QPalette palette = m_text->palette();
    const QColor ink = m_card.kind == NativeCard::Kind::softened ? skin.ink : skin.secondary;
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, Qt::transparent);
    m_text->setPalette(palette);
    m_scan.setReduceMotion(environment().reduceMotion);
    m_scan.setSurfaceVisible(pending && isVisible());
    placeChildren();
    update();
}

void NativeCardView::placeChildren()
{
    const QSize peek = m_peek->sizeHint();
    m_peek->setGeometry(qRound(width() - kCardPadH - peek.width()), qRound(kPadV), peek.width(), peek.height());
    const int textWidth = std::max(1, qRound(width() - 2 * kCardPadH));
    // Never cut short: the label is as tall as its text needs, whatever the card offers.
    const int textHeight = std::max(m_text->heightForWidth(textWidth), 0);
    m_text->setGeometry(qRound(kCardPadH), qRound(kBodyTop), textWidth, textHeight);
}

void NativeCardView::resizeEvent(QResizeEvent* event)
{
    DesignWidget::resizeEvent(event);
    placeChildren();
}

void NativeCardView::showEvent(QShowEvent* event)
{
    DesignWidget::showEvent(event);
    m_scan.setSurfaceVisible(m_card.kind == NativeCard::Kind::pending);
}

void NativeCardView::hideEvent(QHideEvent* event)
{
    m_scan.setSurfaceVisible(false);
    DesignWidget::hideEvent(event);
}

void NativeCardView::paintEvent(QPaintEvent*)
{
    const DesignEnvironment& env = environment();
    const Skin& skin = env.skin;
    const NativeCardColors palette = NativeCardColors::of(skin);
    const bool pending = m_card.kind == NativeCard::Kind::pending;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    fillContinuous(painter, frame, kRadius, palette.cardFill);

    const QRectF header(kCardPadH, kPadV, frame.width() - 2 * kCardPadH, kHeaderHeight);
    if (pending) {
        painter.setFont(designFont(12, FontWeight::regular, skin.id == SkinID::soft));
        painter.setPen(skin.secondary);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, u"正在处理"_s);
        const QRectF bar(kCardPadH, kBodyTop, 0.55 * frame.width(), 8);
        fillContinuous(painter, bar, 4, withOpacity(skin.secondary, 0.18));
    } else {
        const QFont font = designFont(11, FontWeight::semibold, skin.id == SkinID::soft);
        SymbolPainter::paint(painter, QRectF(header.left(), header.top(), 11, header.height()), "text.bubble", 11,
                             skin.secondary);
        painter.setFont(font);
        painter.setPen(skin.secondary);
        painter.drawText(header.adjusted(11 + kSymbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"消息摘要"_s);
    }

    if (pending && !env.reduceMotion) {
        painter.save();
        painter.setClipPath(continuousRoundedRect(frame, kRadius));
        ScanBeam::paintFrame(painter, frame.size(), m_scan.phase(), env.palette.primary);
        painter.restore();
    }
    strokeInside(painter, frame, kRadius, palette.cardBorder);
    if (skin.id == SkinID::neon && m_card.kind == NativeCard::Kind::softened && frame.height() > 20)
        fillContinuous(painter, QRectF(0, 10, 4, frame.height() - 20), 2, skin.accent);
}

} // namespace wexora
