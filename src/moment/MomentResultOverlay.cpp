#include "moment/MomentResultOverlay.h"

#include "design/AgencyCard.h"
#include "design/AgencyChip.h"
#include "design/AgencyEditor.h"
#include "design/AgencyNotice.h"
#include "design/AgencyPanelShadow.h"
#include "design/AgencySectionLabel.h"
#include "design/AgencyTextField.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "moment/MomentSession.h"
#include "moment/MomentWidgets.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

using Step = MomentSession::Step;
using Kind = MomentSession::CandidateKind;
using Feedback = MomentSession::Feedback;

constexpr int kCardInset = 24;
constexpr int kCardMaxWidth = 760;
constexpr int kCardPadding = 28;

// The card's own surface: the palette's surface with a 1-point border, corner 17.
class OverlayCardSurface : public DesignWidget {
public:
    using DesignWidget::DesignWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AgencyPalette& p = environment().palette;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillContinuous(painter, rect(), 17, p.surface);
        strokeInside(painter, rect(), 17, p.stroke);
    }
};

// A card of two lines that is a button: the intent cards and the draft candidates.
class ChoiceCard : public DesignWidget {
public:
    ChoiceCard(bool selected, double border, QWidget* parent)
        : DesignWidget(parent), m_selected(selected), m_border(border)
    {
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onTap;
    std::function<void(QPainter&, const QRectF&, const AgencyPalette&, bool)> paintFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFrame(painter, QRectF(rect()), environment().palette, m_selected);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }

private:
    bool m_selected;
    double m_border;
};

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

MomentText* title(const QString& text, QWidget* parent)
{
    return new MomentText(text, 20, FontWeight::semibold, &AgencyPalette::ink, 0, parent);
}

MomentText* small(const QString& text, MomentText::Role role, QWidget* parent)
{
    return new MomentText(text, 12, FontWeight::regular, role, 0, parent);
}

StyledButton* makeButton(const QString& text, ButtonStyle style, QWidget* parent, std::function<void()> action)
{
    auto* b = new StyledButton(text, style, parent);
    QObject::connect(b, &QAbstractButton::clicked, parent, std::move(action));
    return b;
}

// The progress card: a spinner mark and the step's loading text.
QWidget* progressCard(const QString& text, QWidget* parent)
{
    auto* card = new AgencyCard(16, std::nullopt, parent);
    auto* line = row(10);
    line->addWidget(new MomentSymbol(Symbol("clock"), 14, &AgencyPalette::muted, card));
    line->addWidget(new MomentText(text, 14, FontWeight::regular, &AgencyPalette::muted, 0, card), 1);
    card->contentLayout()->addLayout(line);
    card->setObjectName(QStringLiteral("progress"));
    return card;
}

QString directionText(QuickDirection direction, bool fromChat)
{
    switch (direction) {
    case QuickDirection::clarify:
        return fromChat ? QStringLiteral("先澄清范围") : QStringLiteral("先问清楚");
    case QuickDirection::boundary:
        return fromChat ? QStringLiteral("明确边界") : QStringLiteral("说明边界");
    }
    return {};
}

QString stateKey(const MomentLoadState& state)
{
    return QString::number(static_cast<int>(state.kind)) + state.message;
}

QString draftKey(const std::optional<MomentQuickDraft>& draft)
{
    if (!draft) {
        return QStringLiteral("-");
    }
    return stateKey(draft->state) + QLatin1Char('/') + draft->warning.value_or(QString());
}

QString intentDescription(MomentIntent intent)
{
    switch (intent) {
    case MomentIntent::boundary:
        return QStringLiteral("把不接什么、需要什么条件说清楚");
    case MomentIntent::dissatisfaction:
        return QStringLiteral("平静地说出不满，不带攻击");
    case MomentIntent::request:
        return QStringLiteral("提出具体请求和期望的时间");
    case MomentIntent::soften:
        return QStringLiteral("保留立场，但让语气缓和一些");
    }
    return {};
}

QString toneText(DraftTone tone)
{
    switch (tone) {
    case DraftTone::direct:
        return QStringLiteral("再直接一点");
    case DraftTone::restrained:
        return QStringLiteral("再克制一点");
    case DraftTone::keep:
        return QStringLiteral("保持原样");
    }
    return {};
}

QString feedbackText(Feedback feedback)
{
    switch (feedback) {
    case Feedback::likeMe:
        return QStringLiteral("这像我");
    case Feedback::unlikeMe:
        return QStringLiteral("这不像我");
    case Feedback::meaningKept:
        return QStringLiteral("原意保住了");
    case Feedback::meaningChanged:
        return QStringLiteral("原意被改了");
    }
    return {};
}

} // namespace

MomentResultOverlay::MomentResultOverlay(MomentSession& session, const MomentPageActions& actions, QWidget* parent)
    : QWidget(parent), m_session(session), m_actions(actions)
{
    auto* surface = new OverlayCardSurface;
    m_scroll = new QScrollArea(surface);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* surfaceLayout = column(surface, 0);
    surfaceLayout->setContentsMargins(1, 1, 1, 1);
    surfaceLayout->addWidget(m_scroll);
    m_card = new AgencyPanelShadow(surface, 17, this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_session.putAside(); });
    connect(&m_session, &MomentSession::changed, this, &MomentResultOverlay::sync);
    sync();
}

QRect MomentResultOverlay::cardRect() const
{
    const int width = std::min(kCardMaxWidth, std::max(0, this->width() - 2 * kCardInset));
    const int available = std::max(0, height() - 2 * kCardInset);
    int wanted = available;
    if (QWidget* content = m_scroll->widget()) {
        wanted = std::min(available, content->heightForWidth(width - 2) + 2);
        if (wanted <= 2) {
            wanted = std::min(available, content->sizeHint().height() + 2);
        }
    }
    return QRect((this->width() - width) / 2, (height() - wanted) / 2, width, wanted);
}

void MomentResultOverlay::placeCard()
{
    const int margin = AgencyPanelShadow::shadowMargin();
    m_card->setGeometry(cardRect().adjusted(-margin, -margin, margin, margin));
}

void MomentResultOverlay::resizeEvent(QResizeEvent*)
{
    placeCard();
}

void MomentResultOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignScope::environmentOf(this).palette.scrim);
}

void MomentResultOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!cardRect().contains(event->position().toPoint())) {
        m_session.putAside();
    }
}

QString MomentResultOverlay::structureKey() const
{
    const MomentSession& s = m_session;
    QStringList parts{QString::number(static_cast<int>(s.step())), toString(s.mode()), toString(s.entry())};
    switch (s.step()) {
    case Step::input:
        break;
    case Step::quick:
        parts << toString(s.quickDirection()) << draftKey(s.currentQuickDraft());
        break;
    case Step::see:
        parts << stateKey(s.seeState()) << QString::number(s.seeView().has_value());
        if (s.seeView()) {
            for (const SeeStatement& statement : s.seeView()->statements) {
                parts << statement.id.toString() << statement.text << statement.evidence.value_or(QString());
            }
            parts << s.seeView()->interpretations << s.seeView()->questions;
        }
        break;
    case Step::intent:
        parts << (s.intent() ? toString(*s.intent()) : QString());
        break;
    case Step::anchor:
        parts << QString::number(s.anchorChecked());
        break;
    case Step::draft:
        parts << stateKey(s.draftState()) << toString(s.selectedCandidate()) << QString::number(s.meaningLocked())
              << (s.feedback() ? toString(*s.feedback()) : QString()) << QString::number(s.showsFeedbackReason())
              << s.adjustError().value_or(QString());
        for (auto it = s.candidates().begin(); it != s.candidates().end(); ++it) {
            parts << toString(it.key()) << draftKey(*it);
            if (it.key() != s.selectedCandidate()) {
                parts << it->text; // shown as plain text
            }
        }
        break;
    }
    return parts.join(QChar(0x1f));
}

void MomentResultOverlay::sync()
{
    const bool appearing = m_session.step() != Step::input && isHidden();
    setVisible(m_session.step() != Step::input);
    if (m_session.step() == Step::input) {
        m_key.clear();
        return;
    }
    const QString key = structureKey();
    if (key != m_key) {
        m_key = key;
        rebuild();
    } else {
        syncInPlace();
    }
    // The result in front takes the keyboard, so Esc puts it aside wherever the focus was before.
    if (appearing && !isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
}

void MomentResultOverlay::rebuild()
{
    m_copy = nullptr;
    m_save = nullptr;
    m_continue = nullptr;
    m_editor = nullptr;
    m_reason = nullptr;
    QWidget* view = nullptr;
    switch (m_session.step()) {
    case Step::input:
        return;
    case Step::quick:
        view = buildQuick();
        break;
    case Step::see:
        view = buildSee();
        break;
    case Step::intent:
        view = buildIntent();
        break;
    case Step::anchor:
        view = buildAnchor();
        break;
    case Step::draft:
        view = buildDraft();
        break;
    }
    view->setAutoFillBackground(false);
    const bool hadFocus =
        m_scroll->widget() != nullptr && m_scroll->widget()->isAncestorOf(QApplication::focusWidget());
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(view);
    view->setAutoFillBackground(false); // the card's rounded surface shows through
    if (old != nullptr) {
        old->deleteLater();
    }
    syncInPlace();
    placeCard();
    // The old view took the focus with it: it stays in the overlay, so Esc still puts the result aside.
    if (hadFocus && m_editor) {
        m_editor->editor()->setFocus();
    } else if (isVisible()) {
        // Nor is it left on the page under the overlay.
        QWidget* focus = window()->focusWidget();
        const bool underneath = focus != nullptr && focus != this && !isAncestorOf(focus) &&
                                parentWidget() != nullptr && parentWidget()->isAncestorOf(focus);
        if (hadFocus || focus == nullptr || underneath) {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

std::optional<QString> MomentResultOverlay::handBackText() const
{
    const std::optional<MomentQuickDraft> draft =
        m_session.step() == Step::draft ? m_session.selectedCandidateDraft() : m_session.currentQuickDraft();
    if (!draft) {
        return std::nullopt;
    }
    return draft->text;
}

bool MomentResultOverlay::handBackReady() const
{
    const std::optional<MomentQuickDraft> draft =
        m_session.step() == Step::draft ? m_session.selectedCandidateDraft() : m_session.currentQuickDraft();
    return draft && draft->state.isReady();
}

void MomentResultOverlay::syncInPlace()
{
    const std::optional<QString> text = handBackText();
    const bool ready = handBackReady();
    if (m_copy) {
        m_copy->setEnabled(ready);
    }
    if (m_save) {
        // Blank text is never stored, so it is not offered.
        m_save->setEnabled(ready && text && !text->trimmed().isEmpty());
    }
    if (m_continue) {
        m_continue->setEnabled(m_session.intentText().has_value());
    }
    if (m_editor && text && m_editor->text() != *text) {
        m_editor->setText(*text);
    }
}

void MomentResultOverlay::save()
{
    const std::optional<QString> text = handBackText();
    if (!text || !handBackReady() || !m_actions.saveDraft) {
        return;
    }
    // The toast follows a real save only.
    if (m_actions.saveDraft(*text, m_session.mode()) && m_actions.showToast) {
        m_actions.showToast(savedText());
    }
}

QAbstractButton* MomentResultOverlay::button(const QString& text) const
{
    if (m_scroll->widget() == nullptr) {
        return nullptr;
    }
    for (QAbstractButton* candidate : m_scroll->widget()->findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

QWidget* MomentResultOverlay::stepHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* line = row(8);
    header->setLayout(line);
    if (m_session.entry() == MomentEntry::sample) {
        auto* tag = new AgencyChip(QStringLiteral("示例"), true, std::nullopt, header);
        tag->setEnabled(false);
        line->addWidget(tag);
    }
    line->addStretch(1);
    auto* close = new StyledButton(QString(), ButtonStyle::agencyGhost, header);
    close->setSymbol(Symbol("xmark"));
    close->setFixedSize(28, 28);
    close->setAccessibleName(QStringLiteral("先放一放"));
    connect(close, &QAbstractButton::clicked, this, [this] { m_session.putAside(); });
    line->addWidget(close);
    return header;
}

QWidget* MomentResultOverlay::sourceCard(QWidget* parent)
{
    auto* card = new AgencyCard(14, DesignScope::environmentOf(this).palette.inset, parent);
    card->contentLayout()->setSpacing(6);
    card->contentLayout()->addWidget(new AgencySectionLabel(
        m_session.entry() == MomentEntry::im ? QStringLiteral("已选消息") : QStringLiteral("原文"), card));
    auto* text = new MomentText(m_session.source(), 14, FontWeight::regular, &AgencyPalette::ink, 0, card);
    card->contentLayout()->addWidget(text);
    return card;
}

QWidget* MomentResultOverlay::handBackRow(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* line = row(10);
    holder->setLayout(line);
    const bool fromChat = m_session.entry() == MomentEntry::im;
    m_copy = makeButton(fromChat ? QStringLiteral("复制回复") : QStringLiteral("复制文字"), ButtonStyle::agencyPrimary,
                        holder, [this] {
                            if (const auto text = handBackText(); text && handBackReady()) {
                                m_session.copyResult(*text);
                            }
                        });
    m_save = makeButton(QStringLiteral("保存草稿"), ButtonStyle::agencySecondary, holder, [this] { save(); });
    line->addWidget(m_copy);
    line->addWidget(m_save);
    line->addWidget(
        makeButton(QStringLiteral("先放一放"), ButtonStyle::agencyGhost, holder, [this] { m_session.putAside(); }));
    line->addStretch(1);
    if (fromChat) {
        line->addWidget(small(QStringLiteral("这个平台还没验证回填，先复制"), &AgencyPalette::soft, holder), 0,
                        Qt::AlignVCenter);
    }
    return holder;
}

QWidget* MomentResultOverlay::buildQuick()
{
    auto* view = new QWidget;
    auto* layout = column(view, 14);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->addWidget(stepHeader(view));
    layout->addWidget(title(
        m_session.mode() == MomentMode::rewrite ? QStringLiteral("调整后的表达") : QStringLiteral("快速回复"), view));
    layout->addWidget(sourceCard(view));

    auto* chips = row(8);
    const bool fromChat = m_session.entry() == MomentEntry::im;
    for (QuickDirection direction : allCases<QuickDirection>()) {
        auto* chip = new AgencyChip(directionText(direction, fromChat), direction == m_session.quickDirection(),
                                    std::nullopt, view);
        connect(chip, &QAbstractButton::clicked, this,
                [this, direction] { m_session.selectQuickDirection(direction); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    if (const auto draft = m_session.currentQuickDraft()) {
        switch (draft->state.kind) {
        case MomentLoadState::Kind::idle:
            break;
        case MomentLoadState::Kind::loading:
            layout->addWidget(progressCard(QStringLiteral("正在出稿…"), view));
            break;
        case MomentLoadState::Kind::failed:
            layout->addWidget(new AgencyNotice(
                draft->state.message, AgencyNotice::Tone::danger, QStringLiteral("重试"),
                [this] { m_session.generateQuick(m_session.quickDirection()); }, view));
            break;
        case MomentLoadState::Kind::ready:
            if (draft->warning) {
                layout->addWidget(new AgencyNotice(*draft->warning, AgencyNotice::Tone::warning, {}, nullptr, view));
            }
            m_editor = new AgencyEditor(QStringLiteral("可以直接改"), 80, AgencyEditor::Style::textarea, view);
            m_editor->setText(draft->text);
            connect(m_editor, &AgencyEditor::textChanged, this,
                    [this](const QString& text) { m_session.updateQuickText(text); });
            layout->addWidget(m_editor);
            break;
        }
    }
    layout->addWidget(handBackRow(view));

    auto* more = row(10);
    auto* see =
        makeButton(QStringLiteral("看清这段内容"), ButtonStyle::agencyGhost, view, [this] { m_session.requestSee(); });
    see->setSymbol(Symbol("eye"));
    auto* intent = makeButton(QStringLiteral("调整意愿与立场"), ButtonStyle::agencyGhost, view,
                              [this] { m_session.setStep(Step::intent); });
    intent->setSymbol(Symbol("slider.horizontal.3"));
    more->addWidget(see);
    more->addWidget(intent);
    more->addStretch(1);
    layout->addLayout(more);
    layout->addStretch(1);
    return view;
}

QWidget* MomentResultOverlay::buildSee()
{
    auto* view = new QWidget;
    auto* layout = column(view, 14);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->addWidget(stepHeader(view));
    layout->addWidget(title(QStringLiteral("看清这件事"), view));
    layout->addWidget(sourceCard(view));

    const MomentLoadState& state = m_session.seeState();
    if (state.isLoading()) {
        layout->addWidget(progressCard(QStringLiteral("正在梳理…"), view));
    } else if (state.isFailed()) {
        layout->addWidget(new AgencyNotice(
            state.message, AgencyNotice::Tone::danger, QStringLiteral("重试"),
            [this] {
                m_session.setSeeState(MomentLoadState::idle());
                m_session.requestSee();
            },
            view));
    } else if (state.isReady() && m_session.seeView()) {
        // Grounded only while the evidence stands word for word in the text being worked on.
        const SeeView shown = filteringEvidence(*m_session.seeView(), m_session.source());
        const auto section = [&](const QString& caption, Symbol symbol) {
            auto* captionRow = row(6);
            captionRow->addWidget(new MomentSymbol(symbol, 13, &AgencyPalette::muted, view));
            captionRow->addWidget(new MomentText(caption, 12, FontWeight::semibold, &AgencyPalette::muted, 1, view), 1);
            layout->addLayout(captionRow);
            auto* card = new AgencyCard(14, std::nullopt, view);
            card->contentLayout()->setSpacing(10);
            layout->addWidget(card);
            return card;
        };
        AgencyCard* statements = section(QStringLiteral("明确说出的"), Symbol("checkmark.seal"));
        for (const SeeStatement& statement : shown.statements) {
            auto* entry = new QWidget(statements);
            auto* entryLayout = column(entry, 2);
            entryLayout->addWidget(
                new MomentText(statement.text, 14, FontWeight::regular, &AgencyPalette::ink, 0, entry));
            if (statement.evidence) {
                entryLayout->addWidget(small(QStringLiteral("原文：「") + *statement.evidence + QStringLiteral("」"),
                                             &AgencyPalette::soft, entry));
            } else {
                entryLayout->addWidget(
                    small(QStringLiteral("尚不确定 · 原文里没有直接依据"), &AgencyPalette::danger, entry));
            }
            statements->contentLayout()->addWidget(entry);
        }
        if (!shown.interpretations.isEmpty()) {
            AgencyCard* readings = section(QStringLiteral("可能的解读"), Symbol("questionmark.bubble"));
            for (const QString& line : shown.interpretations) {
                readings->contentLayout()->addWidget(
                    new MomentText(line, 14, FontWeight::regular, &AgencyPalette::muted, 0, readings));
            }
        }
        if (!shown.questions.isEmpty()) {
            AgencyCard* questions = section(QStringLiteral("需要澄清的"), Symbol("arrow.right.circle"));
            for (const QString& line : shown.questions) {
                questions->contentLayout()->addWidget(
                    new MomentText(line, 14, FontWeight::regular, &AgencyPalette::muted, 0, questions));
            }
        }
    }

    auto* footer = row(10);
    if (m_session.mode() != MomentMode::reply) {
        footer->addWidget(makeButton(QStringLiteral("去回复"), ButtonStyle::agencyPrimary, view, [this] {
            m_session.setMode(MomentMode::reply);
            m_session.submit();
        }));
    }
    footer->addWidget(
        makeButton(QStringLiteral("先放一放"), ButtonStyle::agencyGhost, view, [this] { m_session.putAside(); }));
    footer->addStretch(1);
    layout->addLayout(footer);
    layout->addStretch(1);
    return view;
}

QWidget* MomentResultOverlay::buildIntent()
{
    auto* view = new QWidget;
    auto* layout = column(view, 14);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->addWidget(stepHeader(view));
    layout->addWidget(title(QStringLiteral("调整意愿与立场"), view));
    layout->addWidget(
        small(QStringLiteral("先说清你想怎么样，再出稿。当前意愿优先于「我的方式」。"), &AgencyPalette::soft, view));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (MomentIntent intent : allCases<MomentIntent>()) {
        const bool selected = m_session.intent() == intent;
        auto* card = new ChoiceCard(selected, 1, view);
        card->paintFrame = [](QPainter& painter, const QRectF& rect, const AgencyPalette& p, bool on) {
            fillContinuous(painter, rect, 14, on ? p.brandTint : p.surface);
            strokeInside(painter, rect, 14, on ? p.signalAccent : p.stroke);
        };
        card->onTap = [this, intent] {
            m_session.setIntent(m_session.intent() == intent ? std::nullopt : std::optional<MomentIntent>(intent));
        };
        card->setAccessibleName(intentLabel(intent));
        auto* cardLayout = column(card, 4);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        const MomentText::Role ink = selected ? &AgencyPalette::brandInk : &AgencyPalette::ink;
        auto* name = new MomentText(intentLabel(intent), 14, FontWeight::semibold, ink, 0, card);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* description = small(intentDescription(intent), &AgencyPalette::soft, card);
        description->setAttribute(Qt::WA_TransparentForMouseEvents);
        cardLayout->addWidget(name);
        cardLayout->addWidget(description);
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* free = new AgencyTextField(QStringLiteral("也可以直接写，例如：我想克制，但绝不再兜底。"), view);
    free->setText(m_session.intentFree());
    connect(free, &AgencyTextField::textChanged, this, [this](const QString& text) { m_session.setIntentFree(text); });
    layout->addWidget(free);

    auto* footer = row(10);
    m_continue = makeButton(QStringLiteral("继续"), ButtonStyle::agencyPrimary, view, [this] {
        if (m_session.intentText()) {
            m_session.setStep(Step::anchor);
        }
    });
    footer->addWidget(m_continue);
    footer->addWidget(
        makeButton(QStringLiteral("返回"), ButtonStyle::agencyGhost, view, [this] { m_session.putAside(); }));
    footer->addStretch(1);
    layout->addLayout(footer);
    layout->addStretch(1);
    return view;
}

QWidget* MomentResultOverlay::buildAnchor()
{
    auto* view = new QWidget;
    auto* layout = column(view, 14);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->addWidget(stepHeader(view));
    layout->addWidget(title(QStringLiteral("先钉住事实"), view));
    auto* card = new AgencyCard(14, std::nullopt, view);
    card->contentLayout()->setSpacing(10);
    auto* check = new QCheckBox(QStringLiteral("只用原文里出现过的事实；缺的不编，写清楚要补什么。"), card);
    check->setFont(designFont(14));
    check->setChecked(m_session.anchorChecked());
    connect(check, &QCheckBox::toggled, this, [this](bool on) { m_session.setAnchorChecked(on); });
    card->contentLayout()->addWidget(check);
    auto* supplement =
        new AgencyTextField(QStringLiteral("补充一个关键事实（可选），例如：上线时间定在周四 20:00"), card);
    supplement->setText(m_session.anchorSupplement());
    connect(supplement, &AgencyTextField::textChanged, this,
            [this](const QString& text) { m_session.setAnchorSupplement(text); });
    card->contentLayout()->addWidget(supplement);
    layout->addWidget(card);

    auto* footer = row(10);
    footer->addWidget(makeButton(QStringLiteral("生成草稿"), ButtonStyle::agencyPrimary, view, [this] {
        m_session.setStep(Step::draft);
        m_session.generateCandidates();
    }));
    footer->addWidget(makeButton(QStringLiteral("返回"), ButtonStyle::agencyGhost, view,
                                 [this] { m_session.setStep(Step::intent); }));
    footer->addStretch(1);
    layout->addLayout(footer);
    layout->addStretch(1);
    return view;
}

QWidget* MomentResultOverlay::buildDraft()
{
    auto* view = new QWidget;
    auto* layout = column(view, 14);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->addWidget(stepHeader(view));
    layout->addWidget(title(QStringLiteral("你的草稿"), view));

    const MomentLoadState& state = m_session.draftState();
    if (state.isLoading()) {
        layout->addWidget(progressCard(QStringLiteral("正在按你的意愿出稿…"), view));
    } else if (state.isFailed()) {
        layout->addWidget(new AgencyNotice(
            state.message, AgencyNotice::Tone::danger, QStringLiteral("重试"),
            [this] { m_session.generateCandidates(); }, view));
    } else if (state.isReady()) {
        if (const auto selected = m_session.selectedCandidateDraft(); selected && selected->warning) {
            layout->addWidget(new AgencyNotice(*selected->warning, AgencyNotice::Tone::warning, {}, nullptr, view));
        }
        if (m_session.adjustError()) {
            layout->addWidget(
                new AgencyNotice(*m_session.adjustError(), AgencyNotice::Tone::danger, {}, nullptr, view));
        }
        auto* cards = row(10);
        for (auto it = m_session.candidates().begin(); it != m_session.candidates().end(); ++it) {
            const Kind kind = it.key();
            const bool selected = kind == m_session.selectedCandidate();
            auto* card = new ChoiceCard(selected, selected ? 1.5 : 1, view);
            card->paintFrame = [](QPainter& painter, const QRectF& rect, const AgencyPalette& p, bool on) {
                fillContinuous(painter, rect, 14, on ? p.surface : p.inset);
                if (on) {
                    painter.setPen(QPen(p.focus, 1.5));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPath(continuousRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 14));
                } else {
                    strokeInside(painter, rect, 14, p.stroke);
                }
            };
            card->onTap = [this, kind] { m_session.selectCandidate(kind); };
            auto* cardLayout = column(card, 8);
            cardLayout->setContentsMargins(12, 12, 12, 12);
            auto* head = row(6);
            head->addWidget(
                new MomentText(kind == Kind::close ? QStringLiteral("贴近原话") : QStringLiteral("另一种分寸"), 12,
                               FontWeight::semibold, &AgencyPalette::ink, 1, card),
                1);
            if (selected) {
                head->addWidget(new MomentSymbol(Symbol("checkmark.circle.fill"), 15, &AgencyPalette::focus, card));
            }
            cardLayout->addLayout(head);
            if (selected) {
                m_editor = new AgencyEditor(QStringLiteral("可以直接改"), 90, AgencyEditor::Style::textarea, card);
                m_editor->setText(it->text);
                connect(m_editor, &AgencyEditor::textChanged, this,
                        [this](const QString& text) { m_session.updateCandidateText(text); });
                cardLayout->addWidget(m_editor);
            } else {
                auto* text = new MomentText(it->text, 14, FontWeight::regular, &AgencyPalette::ink, 0, card);
                text->setAttribute(Qt::WA_TransparentForMouseEvents);
                cardLayout->addWidget(text);
            }
            cardLayout->addStretch(1);
            cards->addWidget(card, 1, Qt::AlignTop);
        }
        layout->addLayout(cards);

        auto* adjust = row(8);
        for (DraftTone tone : allCases<DraftTone>()) {
            auto* chip = new AgencyChip(toneText(tone), false, std::nullopt, view);
            connect(chip, &QAbstractButton::clicked, this, [this, tone] { m_session.adjustCandidate(tone); });
            adjust->addWidget(chip);
        }
        auto* lock = new AgencyChip(QStringLiteral("这个意思不能改"), m_session.meaningLocked(), std::nullopt, view);
        connect(lock, &QAbstractButton::clicked, this,
                [this] { m_session.setMeaningLocked(!m_session.meaningLocked()); });
        adjust->addWidget(lock);
        adjust->addWidget(makeButton(QStringLiteral("换一种说法"), ButtonStyle::agencyGhost, view, [this] {
            m_session.setVariant(m_session.variant() + 1);
            m_session.generateCandidates();
        }));
        adjust->addStretch(1);
        layout->addLayout(adjust);

        auto* feedback = row(8);
        feedback->addWidget(
            new MomentText(QStringLiteral("反馈"), 12, FontWeight::regular, &AgencyPalette::soft, 1, view), 0,
            Qt::AlignVCenter);
        for (Feedback verdict : allCases<Feedback>()) {
            auto* chip = new AgencyChip(feedbackText(verdict), m_session.feedback() == verdict, std::nullopt, view);
            connect(chip, &QAbstractButton::clicked, this, [this, verdict] { m_session.recordFeedback(verdict); });
            feedback->addWidget(chip);
        }
        feedback->addStretch(1);
        layout->addLayout(feedback);

        if (m_session.showsFeedbackReason()) {
            m_reason = new AgencyTextField(QStringLiteral("哪里不像你 / 哪里改了原意？（可选）"), view);
            m_reason->setText(m_session.feedbackReason());
            connect(m_reason, &AgencyTextField::textChanged, this,
                    [this](const QString& text) { m_session.setFeedbackReason(text); });
            connect(m_reason, &AgencyTextField::submitted, this, [this] { m_session.submitFeedbackReason(); });
            layout->addWidget(m_reason);
        }
        layout->addWidget(handBackRow(view));
    }
    layout->addStretch(1);
    return view;
}

} // namespace wexora
