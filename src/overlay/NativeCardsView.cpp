#include "overlay/NativeCardsView.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DropShadow.h"
#include "design/SymbolPainter.h"
#include "overlay/NativeCardView.h"
#include "overlay/NativeShieldModel.h"

#include <QtCore/QSet>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace wexora {

namespace {
using namespace Qt::StringLiterals;

constexpr double kTabPad = 10;
constexpr double kTabSymbol = 12;
constexpr double kTabGap = 4;

QFont tabFont()
{
    return designFont(12, FontWeight::semibold);
}

// Frames read from another process can be anything; what cannot be on a screen is not drawn.
bool drawable(const QRectF& rect)
{
    constexpr double kFar = 1e6;
    for (const double v : {rect.x(), rect.y(), rect.width(), rect.height()}) {
        if (!std::isfinite(v) || std::abs(v) > kFar)
            return false;
    }
    return rect.width() > 0 && rect.height() > 0;
}
} // namespace

NativeFoldTab::NativeFoldTab(QWidget* parent) : QAbstractButton(parent)
{
    setText(u"合上"_s);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize NativeFoldTab::sizeFor(double height) const
{
    const QFontMetricsF metrics(tabFont());
    const double width = kTabPad + kTabSymbol + kTabGap + metrics.horizontalAdvance(text()) + kTabPad;
    return QSize(qCeil(width), qRound(height));
}

void NativeFoldTab::paintEvent(QPaintEvent*)
{
    const Skin& skin = DesignScope::environmentOf(this).skin;
    const NativeCardColors colors = NativeCardColors::of(skin);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    painter.fillPath(capsule(frame), colors.pillFill);
    strokeInside(painter, frame, frame.height() / 2, skin.border);
    SymbolPainter::paint(painter, QRectF(kTabPad, 0, kTabSymbol, frame.height()), "chevron.down", kTabSymbol,
                         skin.secondary);
    painter.setFont(tabFont());
    painter.setPen(skin.secondary);
    painter.drawText(frame.adjusted(kTabPad + kTabSymbol + kTabGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

NativeCardsView::NativeCardsView(NativeShieldModel& model, const Clock& clock, QWidget* parent)
    : DesignScope(parent), m_model(&model), m_clock(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setSkin(model.skin());
    connect(&model, &NativeShieldModel::skinChanged, this, [this] {
        if (m_model)
            setSkin(m_model->skin());
    });
    connect(this, &DesignScope::environmentChanged, this, qOverload<>(&QWidget::update));
    connect(&model, &NativeShieldModel::layoutChanged, this, &NativeCardsView::syncLayout);
    syncLayout();
}

NativeCardView* NativeCardsView::cardView(const QString& id) const
{
    return m_cards.value(id);
}

NativeFoldTab* NativeCardsView::foldTab(const QString& id) const
{
    return m_tabs.value(id);
}

void NativeCardsView::syncLayout()
{
    if (!m_model)
        return;
    const NativeShieldLayout& layout = m_model->layout();

    QSet<QString> tabIds;
    for (const NativeReveal& reveal : layout.reveals) {
        tabIds.insert(reveal.id);
        NativeFoldTab*& tab = m_tabs[reveal.id];
        if (!tab) {
            tab = new NativeFoldTab(this);
            const QString id = reveal.id;
            connect(tab, &QAbstractButton::clicked, this, [this, id] {
                if (m_model)
                    m_model->fold(id);
            });
        }
        if (!drawable(reveal.tab)) {
            tab->hide();
            continue;
        }
        const QSize size = tab->sizeFor(reveal.tab.height());
        tab->setGeometry(QRect(reveal.tab.topLeft().toPoint(), size));
        tab->show();
    }
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (tabIds.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_tabs.erase(it);
        }
    }

    QSet<QString> cardIds;
    for (const NativeCard& card : layout.cards) {
        cardIds.insert(card.id);
        NativeCardView*& view = m_cards[card.id];
        if (!view)
            view = new NativeCardView(card, *m_model, m_clock, this);
        else
            view->setCard(card);
        if (!drawable(card.rect)) {
            view->hide();
            continue;
        }
        view->setGeometry(card.rect.toRect());
        // Cards stand above the reveals' tabs.
        view->raise();
        view->show();
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (cardIds.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_cards.erase(it);
        }
    }
    update();
}

void NativeCardsView::paintEvent(QPaintEvent*)
{
    if (!m_model)
        return;
    const NativeShieldLayout& layout = m_model->layout();
    if (layout.reveals.isEmpty() && layout.cards.isEmpty())
        return;
    const Skin& skin = environment().skin;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashed(skin.thornInk, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths.
    dashed.setDashPattern({5.0 / 2, 4.0 / 2});
    dashed.setMiterLimit(10);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    for (const NativeReveal& reveal : layout.reveals) {
        if (drawable(reveal.outline))
            painter.drawPath(continuousRoundedRect(reveal.outline, 10));
    }
    const QColor shadow = NativeCardColors::of(skin).shadow;
    for (const NativeCard& card : layout.cards) {
        if (drawable(card.rect))
            paintDropShadow(painter, continuousRoundedRect(card.rect, NativeCardView::kRadius), shadow, 4, 1);
    }
}

} // namespace wexora
