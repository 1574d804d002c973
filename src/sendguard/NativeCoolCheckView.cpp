#include "sendguard/NativeCoolCheckView.h"

#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "design/ToneChip.h"
#include "sendguard/NativeCoolCheckModel.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>

namespace wexora {

namespace {

using Kind = NativeCoolCheckModel::State::Kind;
constexpr int kButtonHeight = 24;
constexpr int kHeaderHeight = 20;
constexpr int kVerticalPadding = 6;

// The kit's fonts are sized in pixels.
double fontSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QFont cardFont(const Skin& skin, double size, FontWeight weight = FontWeight::regular)
{
    return designFont(size, weight, skin.id == SkinID::soft);
}

// A text in one colour, cut at the end after `maxLines` lines (0: wraps freely).
class CardText : public QWidget {
public:
    CardText(QString text, QFont font, QColor color, int maxLines, QWidget* parent = nullptr)
        : QWidget(parent),
          m_text(std::move(text)),
          m_font(std::move(font)),
          m_color(std::move(color)),
          m_maxLines(maxLines)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        return {qCeil(metrics.horizontalAdvance(m_text)), qCeil(metrics.height())};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(m_font).height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qCeil(lines(width).size() * QFontMetricsF(m_font).height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_color);
        const QFontMetricsF metrics(m_font);
        double y = metrics.ascent();
        for (const QString& line : lines(width())) {
            painter.drawText(QPointF(0, y), line);
            y += metrics.height();
        }
    }

private:
    QStringList lines(int width) const
    {
        const QFontMetricsF metrics(m_font);
        QStringList out;
        QString rest = m_text;
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        while (!rest.isEmpty()) {
            if (m_maxLines > 0 && out.size() == m_maxLines - 1) {
                out.append(metrics.elidedText(rest, Qt::ElideRight, width));
                break;
            }
            int fit = 0;
            while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
                ++fit;
            fit = std::max(fit, 1);
            out.append(rest.left(fit));
            rest = rest.mid(fit);
        }
        return out;
    }

    QString m_text;
    QFont m_font;
    QColor m_color;
    int m_maxLines;
};

// A symbol followed by a text, in one colour.
class SymbolText : public QWidget {
public:
    SymbolText(Symbol symbol, QString text, QFont font, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), m_symbol(symbol), m_text(std::move(text)), m_font(std::move(font)), m_color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        return {qCeil(metrics.height() + 4 + metrics.horizontalAdvance(m_text)), qCeil(metrics.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(m_font);
        const double size = metrics.height();
        SymbolPainter::paint(painter, QRectF(0, 0, size, size), m_symbol, fontSize(m_font), m_color);
        painter.setFont(m_font);
        painter.setPen(m_color);
        painter.drawText(QPointF(size + 4, metrics.ascent()), m_text);
    }

private:
    Symbol m_symbol;
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// The rant button: no frame, a bolt and its label.
class PlainSymbolButton : public QAbstractButton {
public:
    PlainSymbolButton(Symbol symbol, const QString& text, QFont font, QColor color, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_symbol(symbol), m_font(std::move(font)), m_color(std::move(color))
    {
        setText(text);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        return {qCeil(metrics.height() + 4 + metrics.horizontalAdvance(text())), qCeil(metrics.height() + 8)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(m_font);
        const double size = metrics.height();
        const double top = (height() - size) / 2;
        SymbolPainter::paint(painter, QRectF(0, top, size, size), m_symbol, fontSize(m_font), m_color);
        painter.setFont(m_font);
        painter.setPen(m_color);
        painter.drawText(QPointF(size + 4, top + metrics.ascent()), text());
    }

private:
    Symbol m_symbol;
    QFont m_font;
    QColor m_color;
};

QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QString coolCheckToneLabel(ToneTag tag, SkinID skin)
{
    const bool fire = skin == SkinID::fire;
    switch (tag) {
    case ToneTag::strongDispleasure:
        return fire ? QStringLiteral("火药味：浓") : QStringLiteral("语气：强烈不满");
    case ToneTag::impatient:
        return fire ? QStringLiteral("火药味：中") : QStringLiteral("语气：不耐烦");
    case ToneTag::urging:
        return QStringLiteral("催促");
    case ToneTag::sarcastic:
        return QStringLiteral("阴阳怪气");
    case ToneTag::threatening:
        return QStringLiteral("带威胁");
    case ToneTag::highUrgency:
        return QStringLiteral("紧急：高");
    }
    return {};
}

NativeCoolCheckView::NativeCoolCheckView(NativeCoolCheckModel& model, QWidget* parent)
    : QWidget(parent), m_model(&model), m_scope(new DesignScope(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&model, &NativeCoolCheckModel::changed, this, &NativeCoolCheckView::rebuild);
    rebuild();
}

QColor NativeCoolCheckView::fillColor() const
{
    const Skin& skin = m_model ? m_model->skin() : Skin::glassLight();
    return skin.id == SkinID::neon ? skin.card : QColor(Qt::white);
}

QColor NativeCoolCheckView::borderColor() const
{
    const Skin& skin = m_model ? m_model->skin() : Skin::glassLight();
    return skin.id == SkinID::neon ? skin.border : QColor(201, 213, 238);
}

void NativeCoolCheckView::resizeEvent(QResizeEvent*)
{
    layoutScope();
}

void NativeCoolCheckView::layoutScope()
{
    // Padding 6 around the card, then 16 left and right and 6 above and below inside it (the CJK face's lines are taller than the reference design's); a single-row card
    // (restored, approved) centres its row, being lower than the padding and a button.
    QRect inner = rect().adjusted(kOuterPadding + 16, kOuterPadding + kVerticalPadding, -kOuterPadding - 16,
                                  -kOuterPadding - kVerticalPadding);
    const auto kind = m_model ? m_model->state().kind : Kind::hidden;
    if (kind == Kind::restored || kind == Kind::feishuApproved) {
        inner.setTop((height() - kButtonHeight) / 2);
        inner.setHeight(kButtonHeight);
    }
    m_scope->setGeometry(inner);
}

void NativeCoolCheckView::paintEvent(QPaintEvent*)
{
    if (!m_model)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kOuterPadding, kOuterPadding, -kOuterPadding, -kOuterPadding);
    // A soft shadow 4 below the card, fading outwards.
    for (int i = 0; i < 5; ++i) {
        QColor shade(0, 0, 0, int(255 * 0.18 / 5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(card.translated(0, 4).adjusted(-i, -i + 1, i, i), 16 + i, 16 + i);
    }
    QPainterPath outline;
    outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(outline, fillColor());
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void NativeCoolCheckView::rebuild()
{
    if (!m_model)
        return;
    const NativeCoolCheckModel& model = *m_model;
    const Skin& skin = model.skin();
    const auto& state = model.state();
    m_scope->setSkin(skin);
    if (QWidget* old = m_scope->content())
        old->deleteLater();
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    // Rows 6 apart (8 in the reference design): the CJK face's taller lines must fit the same card heights.
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    QPointer<NativeCoolCheckModel> weak(m_model);
    const auto button = [&](const QString& text, ButtonStyle style,
                            std::function<void()> NativeCoolCheckModel::*callback, bool enabled = true) {
        auto* b = new StyledButton(text, style);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(enabled);
        // The card's buttons are the small size: four of them and three rows fit in 150 points.
        b->setFixedHeight(kButtonHeight);
        connect(b, &QAbstractButton::clicked, content, [weak, callback] {
            if (weak)
                ((*weak).*callback)();
        });
        return b;
    };
    const auto header = [&](bool spacer) {
        auto* layout = row(8);
        layout->addWidget(new SymbolText("exclamationmark.shield", QString(), cardFont(skin, 14), skin.thornInk));
        layout->addWidget(new CardText(skin.copy.coolCheckTitle, cardFont(skin, 14, FontWeight::bold), skin.ink, 1));
        for (int i = 0; i < std::min<qsizetype>(2, state.tags.size()); ++i) {
            auto* chip = new ToneChip(coolCheckToneLabel(state.tags[i], skin.id));
            chip->setFixedHeight(kHeaderHeight);
            layout->addWidget(chip);
        }
        if (spacer)
            layout->addStretch(1);
        else
            layout->addStretch(0);
        stack->addLayout(layout);
    };
    const auto originalRow = [&] {
        auto* layout = row(6);
        auto* label = new CardText(QStringLiteral("你写的"), cardFont(skin, 11), skin.secondary, 1);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        label->setFixedWidth(label->sizeHint().width());
        layout->addWidget(label, 0, Qt::AlignBaseline);
        layout->addWidget(new CardText(state.original, cardFont(skin, 12), skin.thornInk, 1), 1);
        stack->addLayout(layout);
    };

    switch (state.kind) {
    case Kind::blocked: {
        header(true);
        originalRow();
        const bool neon = skin.id == SkinID::neon;
        stack->addWidget(new SymbolText(neon ? Symbol("sparkles") : Symbol("checkmark.shield"),
                                        model.thinking() ? QStringLiteral("正在想一个更好的说法…想好后换进输入框")
                                                         : QStringLiteral("输入框已换成建议的说法，可以直接改"),
                                        cardFont(skin, 11), neon ? QColor(96, 237, 232) : skin.accent));
        auto* buttons = row(8);
        buttons->addWidget(button(QStringLiteral("用建议的说法 ↩"), ButtonStyle::skinPrimary,
                                  &NativeCoolCheckModel::onUseSuggestion, !model.thinking()));
        buttons->addWidget(
            button(QStringLiteral("再改改"), ButtonStyle::skinSecondary, &NativeCoolCheckModel::onEditMore));
        buttons->addWidget(
            button(QStringLiteral("仍然发原句 Esc"), ButtonStyle::skinSecondary, &NativeCoolCheckModel::onRestore));
        auto* rant = new PlainSymbolButton("bolt.fill", QStringLiteral("去") + skin.copy.counterButton,
                                           cardFont(skin, 12), skin.secondary);
        connect(rant, &QAbstractButton::clicked, content, [weak] {
            if (weak)
                weak->onRant();
        });
        buttons->addWidget(rant);
        buttons->addStretch(1);
        stack->addLayout(buttons);
        break;
    }
    case Kind::noSuggestion: {
        header(true);
        originalRow();
        stack->addWidget(new CardText(QStringLiteral("没想到合适的说法，这句先拦下。改一改再发，或者按 Esc 恢复原句。"),
                                      cardFont(skin, 12), skin.secondary, 0));
        auto* buttons = row(8);
        buttons->addWidget(
            button(QStringLiteral("再改改"), ButtonStyle::skinSecondary, &NativeCoolCheckModel::onEditMore));
        // The held original can be put back from the card too, as Esc does.
        buttons->addWidget(
            button(QStringLiteral("仍然发原句 Esc"), ButtonStyle::skinSecondary, &NativeCoolCheckModel::onRestore));
        buttons->addStretch(1);
        stack->addLayout(buttons);
        break;
    }
    case Kind::feishuReview: {
        header(false);
        stack->addWidget(new CardText(state.original, cardFont(skin, 12), skin.thornInk, 1));
        if (model.reviewNote())
            stack->addWidget(new CardText(*model.reviewNote(), cardFont(skin, 12), skin.thornInk, 2));
        else if (model.thinking())
            stack->addWidget(new CardText(QStringLiteral("正在准备建议…"), cardFont(skin, 12), skin.secondary, 1));
        else if (state.suggestion)
            stack->addWidget(new CardText(*state.suggestion, cardFont(skin, 13), skin.ink, 2));
        else
            stack->addWidget(new CardText(QStringLiteral("这条消息已拦下。你可以改一改，或确认发送原句。"),
                                          cardFont(skin, 12), skin.secondary, 0));
        auto* buttons = row(8);
        if (state.suggestion)
            buttons->addWidget(button(QStringLiteral("填入建议"), ButtonStyle::skinPrimary,
                                      &NativeCoolCheckModel::onUseSuggestion, !model.thinking()));
        buttons->addWidget(
            button(QStringLiteral("再改改"), ButtonStyle::skinSecondary, &NativeCoolCheckModel::onEditMore));
        buttons->addWidget(
            button(QStringLiteral("仍发原句"), ButtonStyle::skinSecondary, &NativeCoolCheckModel::onSendOriginal));
        buttons->addStretch(1);
        stack->addLayout(buttons);
        break;
    }
    case Kind::restored:
    case Kind::feishuApproved: {
        const bool restored = state.kind == Kind::restored;
        auto* layout = row(6);
        layout->addWidget(new CardText(restored ? QStringLiteral("已恢复原句 · 再按回车就发出原句，改了内容会重新检查")
                                                : QStringLiteral("已确认原句。请在飞书再发送一次。"),
                                       cardFont(skin, 12), skin.secondary, 1),
                          1);
        layout->addWidget(restored ? button(QStringLiteral("发出原句 ↩"), ButtonStyle::skinSecondary,
                                            &NativeCoolCheckModel::onSendOriginal)
                                   : button(QStringLiteral("取消确认"), ButtonStyle::skinSecondary,
                                            &NativeCoolCheckModel::onEditMore));
        stack->addLayout(layout);
        break;
    }
    case Kind::hidden:
        break;
    }
    m_scope->setContent(content);
    layoutScope();
    update();
}

} // namespace wexora
