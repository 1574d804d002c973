#include "counter/NativeCounterContent.h"

#include "counter/CounterChip.h"
#include "counter/NativeCounterController.h"
#include "counter/NativeCounterRules.h"
#include "design/AgencyPalette.h"
#include "design/ColorOpacity.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "engine/CounterRedLines.h"
#include "session/CounterSession.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

constexpr std::array<CounterStyle, 4> kStyles{CounterStyle::evidence, CounterStyle::soul, CounterStyle::antiPUA,
                                              CounterStyle::thickBlack};
// The key that fills, as a Linux user presses it.
const QString kFillKeyHint = QStringLiteral("Ctrl+Alt+↩");

// A rounded card in the panel's fill with a hairline of the skin's ink inside its edge.
class CounterCard : public QWidget {
public:
    CounterCard(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}
    void setColours(const QColor& fill, const QColor& line)
    {
        m_fill = fill;
        m_line = line;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillContinuous(painter, QRectF(rect()), m_radius, m_fill);
        strokeInside(painter, QRectF(rect()), m_radius, m_line);
    }

private:
    double m_radius;
    QColor m_fill;
    QColor m_line;
};

QLabel* label(QWidget* parent, const QString& name = {})
{
    auto* made = new QLabel(parent);
    made->setObjectName(name);
    made->setTextFormat(Qt::PlainText);
    return made;
}

void paintLabel(QLabel* target, const QFont& font, const QColor& colour)
{
    target->setFont(font);
    QPalette palette = target->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    target->setPalette(palette);
}

void setSymbol(QLabel* target, Symbol symbol, double size, const QColor& colour)
{
    target->setPixmap(QPixmap::fromImage(SymbolPainter::image(symbol, size, colour, target->devicePixelRatioF())));
    target->setFixedSize(static_cast<int>(size), static_cast<int>(size));
}

QPushButton* symbolButton(QWidget* parent, const QString& name, const QString& accessible)
{
    auto* made = new QPushButton(parent);
    made->setObjectName(name);
    made->setFlat(true);
    made->setAccessibleName(accessible);
    made->setCursor(Qt::PointingHandCursor);
    made->setFixedSize(20, 20);
    made->setIconSize(QSize(12, 12));
    return made;
}

} // namespace

namespace {

constexpr int kAdjustSpacing = 6;
constexpr int kAdjustStripHeight = 32;
constexpr int kAdjustLineGap = 8;

int adjustRowWidth(const QList<QWidget*>& widgets)
{
    int width = 0;
    for (const QWidget* widget : widgets)
        width += widget->sizeHint().width();
    return width + kAdjustSpacing * std::max<int>(0, int(widgets.size()) - 1);
}

} // namespace

CounterAdjustRow::CounterAdjustRow(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("adjust-styles"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    m_scroll->setWidget(m_strip);
}

void CounterAdjustRow::addStyleChip(QWidget* chip)
{
    chip->setParent(m_strip);
    m_styles.append(chip);
    updateGeometry();
    arrange();
}

void CounterAdjustRow::addEdgeControl(QWidget* control)
{
    control->setParent(this);
    m_edge.append(control);
    updateGeometry();
    arrange();
}

int CounterAdjustRow::stylesWidth() const
{
    return adjustRowWidth(m_styles);
}

int CounterAdjustRow::edgeWidth() const
{
    return adjustRowWidth(m_edge);
}

int CounterAdjustRow::lineHeight() const
{
    int height = 0;
    for (const QWidget* widget : m_styles + m_edge)
        height = std::max(height, widget->sizeHint().height());
    return height;
}

int CounterAdjustRow::oneLineWidth() const
{
    return stylesWidth() + kAdjustSpacing + edgeWidth();
}

QSize CounterAdjustRow::sizeHint() const
{
    return {oneLineWidth(), lineHeight()};
}

QSize CounterAdjustRow::minimumSizeHint() const
{
    return {edgeWidth(), heightForWidth(edgeWidth())};
}

int CounterAdjustRow::heightForWidth(int width) const
{
    return width >= oneLineWidth() ? lineHeight() : kAdjustStripHeight + kAdjustLineGap + lineHeight();
}

void CounterAdjustRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool CounterAdjustRow::event(QEvent* event)
{
    // A chip's text or font changed its size: lay the row out again.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void CounterAdjustRow::arrange()
{
    const int line = lineHeight();
    const bool twoLines = isTwoLines();
    // The style chips in their strip, centred in its 32 points.
    int x = 0;
    for (QWidget* chip : std::as_const(m_styles)) {
        const QSize size = chip->sizeHint();
        chip->setGeometry(x, (kAdjustStripHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + kAdjustSpacing;
    }
    m_strip->resize(stylesWidth(), kAdjustStripHeight);
    const int edgeTop = twoLines ? kAdjustStripHeight + kAdjustLineGap : 0;
    if (twoLines)
        m_scroll->setGeometry(0, 0, width(), kAdjustStripHeight);
    else
        m_scroll->setGeometry(0, (line - kAdjustStripHeight) / 2, stylesWidth(), kAdjustStripHeight);
    // The edge controls: at the trailing end on one line, from the leading edge on the second.
    x = twoLines ? 0 : width() - edgeWidth();
    for (QWidget* control : std::as_const(m_edge)) {
        const QSize size = control->sizeHint();
        control->setGeometry(x, edgeTop + (line - size.height()) / 2, size.width(), size.height());
        x += size.width() + kAdjustSpacing;
    }
}

NativeCounterContent::NativeCounterContent(NativeCounterController& controller, QWidget* parent)
    : DesignScope(parent), m_controller(controller), m_counter(controller.counter())
{
    auto* root = new QWidget(this);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(0);
    buildWorkingPanel(outer);
    buildFilledStrip(outer);
    setContent(root);
    connect(&m_controller, &NativeCounterController::changed, this, &NativeCounterContent::refresh);
    connect(&m_counter, &CounterSession::changed, this, &NativeCounterContent::refresh);
    refresh();
}

NativeCounterContent::~NativeCounterContent() = default;

void NativeCounterContent::buildWorkingPanel(QVBoxLayout* outer)
{
    auto* card = new CounterCard(16, this);
    m_working = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_bolt = label(card);
    m_title = label(card, QStringLiteral("title"));
    m_contextLine = label(card, QStringLiteral("context"));
    m_modeText = label(card, QStringLiteral("modeText"));
    m_close = symbolButton(card, QStringLiteral("close"), QStringLiteral("收起回击面板"));
    connect(m_close, &QPushButton::clicked, &m_controller, &NativeCounterController::close);
    header->addWidget(m_bolt);
    header->addWidget(m_title);
    header->addWidget(m_contextLine);
    header->addStretch(1);
    header->addSpacing(6);
    header->addWidget(m_modeText);
    header->addWidget(m_close);
    column->addLayout(header);

    m_note = label(card, QStringLiteral("note"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    m_loading = label(card, QStringLiteral("loading"));
    column->addWidget(m_loading);
    m_draft = label(card, QStringLiteral("draft"));
    m_draft->setWordWrap(true);
    m_draft->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_draft);

    m_placeholders = new QWidget(card);
    m_placeholderLayout = new QVBoxLayout(m_placeholders);
    m_placeholderLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholderLayout->setSpacing(6);
    column->addWidget(m_placeholders);

    m_redLine = new QWidget(card);
    auto* redRow = new QHBoxLayout(m_redLine);
    redRow->setContentsMargins(0, 0, 0, 0);
    redRow->setSpacing(8);
    m_redLineIcon = label(m_redLine);
    m_redLineText = label(m_redLine, QStringLiteral("redLine"));
    auto* strip = new CounterChip(QStringLiteral("一键修掉"), true, m_redLine);
    strip->setObjectName(QStringLiteral("stripRedLines"));
    connect(strip, &CounterChip::clicked, this, [this] { m_counter.setText(stripRedLines(m_counter.text())); });
    redRow->addWidget(m_redLineIcon);
    redRow->addWidget(m_redLineText);
    redRow->addStretch(1);
    redRow->addWidget(strip);
    column->addWidget(m_redLine);

    m_failed = new QWidget(card);
    auto* failedRow = new QHBoxLayout(m_failed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    m_failedText = label(m_failed, QStringLiteral("failed"));
    m_failedText->setText(QStringLiteral("回击没出稿，这次不会填入任何内容。"));
    auto* retry = new CounterChip(QStringLiteral("重试"), true, m_failed);
    retry->setObjectName(QStringLiteral("retry"));
    connect(retry, &CounterChip::clicked, &m_counter, &CounterSession::generate);
    failedRow->addWidget(m_failedText);
    failedRow->addWidget(retry);
    failedRow->addStretch(1);
    column->addWidget(m_failed);

    m_adjust = new CounterAdjustRow(card);
    for (size_t i = 0; i < kStyles.size(); ++i) {
        const CounterStyle style = kStyles[i];
        auto* chip = new CounterChip(counterStyleLabel(style), false);
        chip->setObjectName(QStringLiteral("style-") + toString(style));
        connect(chip, &CounterChip::clicked, this, [this, style] { m_counter.selectStyle(style); });
        m_styleChips[i] = chip;
        m_adjust->addStyleChip(chip);
    }
    m_soften = new CounterChip(QStringLiteral("收一点"), true);
    m_soften->setObjectName(QStringLiteral("soften"));
    connect(m_soften, &CounterChip::clicked, &m_counter, &CounterSession::soften);
    m_meter = new CounterEdgeMeter;
    m_sharpen = new CounterChip(QStringLiteral("更狠"), true);
    m_sharpen->setObjectName(QStringLiteral("sharpen"));
    connect(m_sharpen, &CounterChip::clicked, &m_counter, &CounterSession::sharpen);
    // The next-version chip says the glass skin's word whatever the skin.
    m_rephrase = new CounterChip(Skin::glassLight().copy.counterRephrase, true);
    m_rephrase->setObjectName(QStringLiteral("rephrase"));
    connect(m_rephrase, &CounterChip::clicked, this, [this] {
        m_counter.setVariant(m_counter.variant() + 1);
        m_counter.generate();
    });
    m_adjust->addEdgeControl(m_soften);
    m_adjust->addEdgeControl(m_meter);
    m_adjust->addEdgeControl(m_sharpen);
    m_adjust->addEdgeControl(m_rephrase);
    column->addWidget(m_adjust);

    m_footer = new QWidget(card);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(8);
    m_bulb = label(m_footer);
    m_tip = label(m_footer, QStringLiteral("tip"));
    m_tip->setWordWrap(true);
    m_fill = new StyledButton(QString(), ButtonStyle::skinPrimary, m_footer);
    m_fill->setObjectName(QStringLiteral("fill"));
    connect(m_fill, &StyledButton::clicked, &m_controller, &NativeCounterController::fill);
    footer->addWidget(m_bulb);
    footer->addWidget(m_tip, 1);
    footer->addSpacing(6);
    footer->addWidget(m_fill);
    column->addWidget(m_footer);

    m_sharpWarning = new QWidget(card);
    auto* sharp = new QHBoxLayout(m_sharpWarning);
    sharp->setContentsMargins(0, 0, 0, 0);
    sharp->setSpacing(6);
    m_sharpIcon = label(m_sharpWarning);
    m_sharpText = label(m_sharpWarning, QStringLiteral("sharpWarning"));
    m_sharpText->setText(QStringLiteral("锋芒拉满了：对上级来说可能偏冲，确认后再填"));
    sharp->addWidget(m_sharpIcon);
    sharp->addWidget(m_sharpText);
    sharp->addStretch(1);
    column->addWidget(m_sharpWarning);

    outer->addWidget(card);
}

void NativeCounterContent::buildFilledStrip(QVBoxLayout* outer)
{
    m_filled = new QWidget(this);
    auto* column = new QVBoxLayout(m_filled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_filledNote = label(m_filled, QStringLiteral("filledNote"));
    m_filledNote->setWordWrap(true);
    m_filledNote->setAlignment(Qt::AlignCenter);
    m_filledNote->setContentsMargins(6, 6, 6, 6);
    m_filledNote->setAutoFillBackground(true);
    column->addWidget(m_filledNote);

    auto* strip = new CounterCard(12, m_filled);
    strip->setObjectName(QStringLiteral("strip"));
    strip->setFixedHeight(44);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    m_check = label(strip);
    m_filledTitle = label(strip, QStringLiteral("filledTitle"));
    m_filledTitle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_filledHint = label(strip, QStringLiteral("filledHint"));
    m_filledHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_reopen = new CounterChip(QStringLiteral("换个风格"), true, strip);
    m_reopen->setObjectName(QStringLiteral("reopen"));
    connect(m_reopen, &CounterChip::clicked, &m_controller, &NativeCounterController::reopen);
    m_restore = new QPushButton(QStringLiteral("恢复原稿"), strip);
    m_restore->setObjectName(QStringLiteral("restore"));
    m_restore->setFlat(true);
    m_restore->setCursor(Qt::PointingHandCursor);
    connect(m_restore, &QPushButton::clicked, &m_controller, &NativeCounterController::restoreInput);
    m_dismiss = symbolButton(strip, QStringLiteral("dismiss"), QStringLiteral("关闭提示"));
    connect(m_dismiss, &QPushButton::clicked, &m_controller, &NativeCounterController::close);
    row->addWidget(m_check);
    row->addWidget(m_filledTitle);
    row->addWidget(m_filledHint, 1);
    row->addSpacing(6);
    row->addWidget(m_reopen);
    row->addWidget(m_restore);
    row->addWidget(m_dismiss);
    column->addWidget(strip);
    outer->addWidget(m_filled);
}

void NativeCounterContent::setEntry(const QString& name, const QString& entry)
{
    m_fills.insert(name, entry);
}

void NativeCounterContent::applyEntry(const QString& name)
{
    const auto found = m_fills.constFind(name);
    if (found == m_fills.constEnd())
        return;
    const std::optional<QString> applied = applyPlaceholderEntry(m_counter.text(), name, *found);
    if (!applied)
        return;
    m_fills.remove(name);
    m_counter.setText(*applied);
    refresh();
}

QString NativeCounterContent::fillTitle() const
{
    return counterFillTitle(m_controller.isWriting(), m_counter.text());
}

bool NativeCounterContent::isFilledStripShown() const
{
    return m_controller.mode() == NativeCounterController::Mode::filled;
}

void NativeCounterContent::rebuildPlaceholderRows(const QStringList& names)
{
    if (names == m_placeholderNames)
        return;
    m_placeholderNames = names;
    while (QLayoutItem* item = m_placeholderLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const Skin& skin = m_controller.skin();
    const bool rounded = skin.id == SkinID::soft;
    const QColor accent = skin.id == SkinID::fire || skin.id == SkinID::neon ? skin.accent : skin.thornInk;
    const QString appName = counterAppName(m_controller.hasFeishuInput(), m_controller.app());
    for (const QString& name : names) {
        auto* row = new QWidget(m_placeholders);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        QLabel* caption = label(row, QStringLiteral("placeholder"));
        caption->setText(QStringLiteral("待补：") + name);
        paintLabel(caption, designFont(12, FontWeight::semibold, rounded), accent);
        auto* field = new QLineEdit(row);
        field->setObjectName(QStringLiteral("entry:") + name);
        field->setMaximumWidth(300);
        field->setPlaceholderText(QStringLiteral("填上才能填入 · 填完光标会还给") + appName);
        field->setText(m_fills.value(name));
        connect(field, &QLineEdit::textEdited, this, [this, name](const QString& text) { setEntry(name, text); });
        connect(field, &QLineEdit::returnPressed, this, [this, name] { applyEntry(name); });
        auto* done = new CounterChip(QStringLiteral("填好"), true, row);
        done->setObjectName(QStringLiteral("apply:") + name);
        connect(done, &CounterChip::clicked, this, [this, name] { applyEntry(name); });
        layout->addWidget(caption);
        layout->addWidget(field, 1);
        layout->addWidget(done);
        layout->addStretch(0);
        m_placeholderLayout->addWidget(row);
    }
}

void NativeCounterContent::applyColours()
{
    const Skin& skin = m_controller.skin();
    setSkin(skin);
    // The chips draw from the agency palette: a dark one under a dark skin.
    setAgencyPalette(skin.isForcedDark() ? AgencyPalette::dark() : AgencyPalette::light());
    const bool rounded = skin.id == SkinID::soft;
    const QColor accent = skin.id == SkinID::fire || skin.id == SkinID::neon ? skin.accent : skin.thornInk;
    const QColor fill = skin.isForcedDark() ? skin.card : QColor(255, 255, 255, static_cast<int>(0.97 * 255));
    const QColor line = withOpacity(skin.ink, 0.16);
    static_cast<CounterCard*>(m_working)->setColours(fill, line);
    static_cast<CounterCard*>(m_filled->findChild<QWidget*>(QStringLiteral("strip")))->setColours(fill, line);

    setSymbol(m_bolt, "bolt.fill", 14, accent);
    paintLabel(m_title, designFont(13, FontWeight::bold, rounded), accent);
    paintLabel(m_contextLine, designFont(12, FontWeight::regular, rounded), skin.secondary);
    paintLabel(m_modeText, designFont(12, FontWeight::regular, rounded), skin.secondary);
    m_close->setIcon(QIcon(QPixmap::fromImage(SymbolPainter::image("xmark", 12, skin.secondary))));
    paintLabel(m_note, designFont(13, FontWeight::regular, rounded), skin.warning);
    paintLabel(m_loading, designFont(13, FontWeight::regular, rounded), skin.secondary);
    paintLabel(m_draft, designFont(15, FontWeight::regular, rounded), skin.ink);
    setSymbol(m_redLineIcon, "exclamationmark.triangle", 13, skin.danger);
    paintLabel(m_redLineText, designFont(12, FontWeight::semibold, rounded), skin.ink);
    paintLabel(m_failedText, designFont(13, FontWeight::regular, rounded), skin.danger);
    setSymbol(m_bulb, "lightbulb", 13, skin.secondary);
    paintLabel(m_tip, designFont(12, FontWeight::regular, rounded), skin.secondary);
    setSymbol(m_sharpIcon, "exclamationmark.triangle", 12, skin.warning);
    paintLabel(m_sharpText, designFont(12, FontWeight::semibold, rounded), skin.warning);

    paintLabel(m_filledNote, designFont(12, FontWeight::regular, rounded), skin.warning);
    QPalette notePalette = m_filledNote->palette();
    notePalette.setColor(QPalette::Window, fill);
    m_filledNote->setPalette(notePalette);
    setSymbol(m_check, "checkmark", 13, skin.safe);
    paintLabel(m_filledTitle, designFont(13, FontWeight::semibold, rounded), skin.ink);
    paintLabel(m_filledHint, designFont(12, FontWeight::regular, rounded), skin.secondary);
    m_restore->setFont(designFont(13, FontWeight::semibold, rounded));
    QPalette restorePalette = m_restore->palette();
    restorePalette.setColor(QPalette::ButtonText, skin.accent);
    m_restore->setPalette(restorePalette);
    m_dismiss->setIcon(QIcon(QPixmap::fromImage(SymbolPainter::image("xmark", 12, skin.secondary))));
}

void NativeCounterContent::refresh()
{
    using Phase = CounterSession::Phase;
    applyColours();
    const Skin& skin = m_controller.skin();
    const bool filled = m_controller.mode() == NativeCounterController::Mode::filled;
    m_working->setVisible(!filled);
    m_filled->setVisible(filled);

    const Phase phase = m_counter.phase();
    const QString& text = m_counter.text();
    const std::optional<QString>& note = m_controller.note();
    const QString appName = counterAppName(m_controller.hasFeishuInput(), m_controller.app());

    m_title->setText(skin.copy.counterButton);
    const std::optional<QString> contextLine = counterContextLine(m_counter.context());
    m_contextLine->setVisible(contextLine.has_value());
    m_contextLine->setText(contextLine.value_or(QString()));
    m_modeText->setVisible(phase != Phase::idle);
    m_modeText->setText(m_counter.hasOriginalDraft() ? QStringLiteral("按你写的意思润色")
                                                     : QStringLiteral("输入框是空的 · 帮你写"));
    m_note->setVisible(note.has_value() && !filled);
    m_note->setText(note.value_or(QString()));

    m_loading->setVisible(phase == Phase::loading);
    m_loading->setText(skin.copy.counterLoading);
    const bool ready = phase == Phase::ready;
    m_draft->setVisible(ready);
    m_draft->setText(text);
    rebuildPlaceholderRows(ready ? findPlaceholders(text) : QStringList());
    m_placeholders->setVisible(ready && !m_placeholderNames.isEmpty());
    const QList<RedLineHit> redLines = ready ? findRedLines(text) : QList<RedLineHit>();
    m_redLine->setVisible(!redLines.isEmpty());
    if (!redLines.isEmpty()) {
        const RedLineHit& hit = redLines.first();
        const QString category = hit.kind == RedLineHit::Kind::personalAttack ? QStringLiteral("人身攻击")
                                 : hit.kind == RedLineHit::Kind::threat       ? QStringLiteral("威胁")
                                                                              : QStringLiteral("歧视");
        m_redLineText->setText(QStringLiteral("「") + hit.phrase + QStringLiteral("」越线了：") + category);
    }
    m_failed->setVisible(phase == Phase::failed);

    const bool working = phase != Phase::idle;
    m_adjust->setVisible(working);
    const bool loading = phase == Phase::loading;
    for (size_t i = 0; i < kStyles.size(); ++i) {
        m_styleChips[i]->setSelected(kStyles[i] == m_counter.style());
        m_styleChips[i]->setAccessibleDescription(kStyles[i] == m_counter.style() ? QStringLiteral("selected")
                                                                                  : QString());
    }
    const CounterEdge edge = m_counter.edge();
    m_soften->setEnabled(edge != CounterEdge::restrained && !loading);
    m_sharpen->setEnabled(edge != CounterEdge::sharp && !loading);
    m_rephrase->setEnabled(!loading);
    m_meter->setLevel(toInt(edge) + 1);

    m_footer->setVisible(working);
    const std::optional<CounterDraft>& result = m_counter.result();
    m_tip->setText(result ? result->stance.value_or(result->tip) : QString());
    const bool canFill = m_controller.canFill();
    m_fill->setText(canFill ? fillTitle() + QStringLiteral("  ") + kFillKeyHint : fillTitle());
    m_fill->setEnabled(canFill);
    m_sharpWarning->setVisible(m_counter.showsSharpWarning());

    m_filledNote->setVisible(filled && note.has_value());
    m_filledNote->setText(note.value_or(QString()));
    const std::optional<CounterStyle> filledStyle = m_controller.filledStyle();
    m_filledTitle->setText(QStringLiteral("已填入输入框 · ") +
                           (filledStyle ? counterStyleLabel(*filledStyle) : QString()));
    const QString hint =
        QStringLiteral("回车发送；输入框里可以继续改。发错了用") + appName + QStringLiteral("自带的撤回");
    // The hint gives way first: its label takes what width is left and cuts the rest.
    m_filledHint->setText(hint);
    m_restore->setEnabled(!m_controller.isWriting());
}

} // namespace wexora
