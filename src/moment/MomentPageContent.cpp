#include "moment/MomentPageContent.h"

#include "design/AgencyEditor.h"
#include "design/AgencyGlyph.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "moment/MomentSession.h"
#include "moment/MomentWidgets.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPlainTextEdit>

namespace wexora {

namespace {

QString editorLabel(MomentMode mode)
{
    switch (mode) {
    case MomentMode::reply:
        return QStringLiteral("收到的消息");
    case MomentMode::rewrite:
        return QStringLiteral("你想说的话");
    case MomentMode::see:
        return QStringLiteral("你想看清的内容");
    }
    return {};
}

QString editorPlaceholder(MomentMode mode)
{
    switch (mode) {
    case MomentMode::reply:
        return QStringLiteral("粘贴一条需要回复的消息…");
    case MomentMode::rewrite:
        return QStringLiteral("写下或粘贴你想调整的文字…");
    case MomentMode::see:
        return QStringLiteral("粘贴一段对话，或写下现在发生的事…");
    }
    return {};
}

// A rounded frame drawn from the palette: fill, 1-point border, corner radius.
class Frame : public DesignWidget {
public:
    Frame(double radius, MomentText::Role fill, QWidget* parent) : DesignWidget(parent), m_radius(radius), m_fill(fill)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AgencyPalette& p = environment().palette;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillContinuous(painter, rect(), m_radius, p.*m_fill);
        strokeInside(painter, rect(), m_radius, p.stroke);
    }

private:
    double m_radius;
    MomentText::Role m_fill;
};

// The expression-preference card: one button over the whole card, the dots behind its content.
class VoiceCard : public QAbstractButton {
public:
    VoiceCard(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("我的表达方式"));
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setStatus(const QString& status)
    {
        m_status = status;
        update();
    }
    QSize sizeHint() const override { return QSize(230, 128); }
    QSize minimumSizeHint() const override { return QSize(120, 128); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AgencyPalette& p = DesignScope::environmentOf(this).palette;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = rect();
        painter.save();
        painter.setClipPath(continuousRoundedRect(frame, 16));
        painter.fillRect(frame, underMouse() ? p.voiceHover : p.voiceSurface);
        VoiceCardDots::paint(painter, frame, p);
        painter.restore();
        const QRectF square(16, 16, 35, 35);
        fillContinuous(painter, square, 10, QColor(255, 255, 255, 28));
        SymbolPainter::paint(painter, square, Symbol("waveform"), 17, p.voiceInk);
        SymbolPainter::paint(painter, QRectF(frame.width() - 16 - 14, 16 + 10.5, 14, 14), Symbol("chevron.right"), 12,
                             p.voiceMeta);
        painter.setPen(p.voiceInk);
        painter.setFont(designFont(15, FontWeight::semibold));
        painter.drawText(QRectF(16, 62, frame.width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("我的表达方式"));
        painter.setPen(p.voiceMeta);
        painter.setFont(designFont(12));
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QRectF(16, 88, frame.width() - 32, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_status, Qt::ElideRight, frame.width() - 32));
    }

private:
    QString m_status;
};

// One saved draft in the drafts card: its text on one line and when it was saved.
class DraftRow : public QAbstractButton {
public:
    DraftRow(const SavedDraft& draft, QWidget* parent) : QAbstractButton(parent), m_draft(draft)
    {
        setText(draft.text);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(200, 44); }
    QSize minimumSizeHint() const override { return QSize(60, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AgencyPalette& p = DesignScope::environmentOf(this).palette;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            fillContinuous(painter, rect(), 8, p.hover);
        }
        SymbolPainter::paint(painter, QRectF(6, 7, 14, 14), Symbol("doc.text"), 13, p.muted);
        const double textWidth = width() - 30;
        painter.setPen(p.ink);
        painter.setFont(designFont(13));
        QString line = m_draft.text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(QRectF(26, 4, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(line, Qt::ElideRight, textWidth));
        painter.setPen(p.soft);
        painter.setFont(designFont(11));
        painter.drawText(QRectF(26, 24, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QLocale().toString(m_draft.createdAt.toLocalTime(), QLocale::ShortFormat));
    }

private:
    SavedDraft m_draft;
};

QHBoxLayout* hbox(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

MomentPageContent::MomentPageContent(MomentPage& page) : m_page(page), m_session(page.session())
{
    setAutoFillBackground(false);
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(16);
    m_column->addWidget(buildHeader());
    m_banner = buildBanner();
    m_column->addWidget(m_banner);
    m_chatCard = buildChatCard();
    m_column->addWidget(m_chatCard);

    m_body = new QWidget(this);
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(20);
    m_editorCard = buildEditorCard();
    m_bodyLayout->addWidget(m_editorCard, 0, Qt::AlignTop);

    m_side = new QWidget(m_body);
    m_sideLayout = new QGridLayout(m_side);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(14);
    auto* voice = new VoiceCard(m_side);
    connect(voice, &QAbstractButton::clicked, this, [this] {
        if (m_page.actions().openVoicePage) {
            m_page.actions().openVoicePage();
        }
    });
    m_voiceCard = voice;
    m_draftsCard = new Frame(14, &AgencyPalette::surface, m_side);
    m_draftsLayout = new QVBoxLayout(m_draftsCard);
    m_draftsLayout->setContentsMargins(14, 12, 14, 12);
    m_draftsLayout->setSpacing(4);
    m_bodyLayout->addWidget(m_side, 0, Qt::AlignTop);
    m_column->addWidget(m_body);
    m_column->addStretch(1);

    stateChanged();
    sessionChanged();
}

QWidget* MomentPageContent::buildHeader()
{
    auto* header = new QWidget(this);
    header->setMinimumHeight(138);
    auto* line = hbox(16);
    header->setLayout(line);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addStretch(1);
    m_title = new MomentText(QStringLiteral("此刻"), 35, FontWeight::semibold, &AgencyPalette::ink, 1, header);
    m_title->setSingleLine(true);
    texts->addWidget(m_title);
    texts->addWidget(new MomentText(QStringLiteral("回复消息、调整表达，按你的方式开口。"), 15, FontWeight::regular,
                                    &AgencyPalette::muted, 0, header));
    texts->addStretch(1);
    line->addLayout(texts, 1);
    m_signal = new HomeSignal(header);
    line->addWidget(m_signal, 0, Qt::AlignVCenter);
    return header;
}

QWidget* MomentPageContent::buildBanner()
{
    auto* banner = new Frame(8, &AgencyPalette::brandTint, this);
    auto* line = hbox(10);
    line->setContentsMargins(12, 8, 12, 8);
    banner->setLayout(line);
    auto* glyph = new AgencyGlyph(Symbol("sparkles"), 24, true, banner);
    line->addWidget(glyph);
    line->addWidget(new MomentText(QStringLiteral("示例仅在本机展示，不读剪贴板、不连接聊天应用、不请求模型。"), 13,
                                   FontWeight::regular, &AgencyPalette::brandInk, 0, banner),
                    1, Qt::AlignVCenter);
    auto* mine = new StyledButton(QStringLiteral("用我的消息"), ButtonStyle::agencyGhost, banner);
    connect(mine, &QAbstractButton::clicked, this, [this] { m_session.newMoment(); });
    auto* end = new StyledButton(QStringLiteral("结束示例"), ButtonStyle::agencyGhost, banner);
    connect(end, &QAbstractButton::clicked, this, [this] { m_session.clear(); });
    line->addWidget(mine);
    line->addWidget(end);
    return banner;
}

QWidget* MomentPageContent::buildChatCard()
{
    auto* card = new Frame(14, &AgencyPalette::surface, this);
    auto* line = hbox(12);
    line->setContentsMargins(14, 12, 14, 12);
    card->setLayout(line);
    line->addWidget(new AgencyGlyph(Symbol("bubble.left"), 38, true, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_chatTitle = new MomentText(QString(), 13, FontWeight::semibold, &AgencyPalette::ink, 1, card);
    m_chatSource = new MomentText(QString(), 13, FontWeight::regular, &AgencyPalette::muted, 2, card);
    texts->addWidget(m_chatTitle);
    texts->addWidget(m_chatSource);
    line->addLayout(texts, 1);
    auto* show = new StyledButton(QStringLiteral("查看会话"), ButtonStyle::agencySecondary, card);
    connect(show, &QAbstractButton::clicked, this, [this] {
        if (m_session.imSourceName() && m_page.actions().showChatApplication) {
            m_page.actions().showChatApplication(*m_session.imSourceName());
        }
    });
    auto* remove = new StyledButton(QStringLiteral("移除"), ButtonStyle::agencyGhost, card);
    remove->setAccessibleName(QStringLiteral("移除已选消息"));
    connect(remove, &QAbstractButton::clicked, this, [this] { m_session.clear(); });
    line->addWidget(show);
    line->addWidget(remove);
    return card;
}

QWidget* MomentPageContent::buildEditorCard()
{
    auto* card = new Frame(17, &AgencyPalette::surface, this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_toolbar = new MomentToolbar(m_session, false, card);
    layout->addWidget(m_toolbar);

    auto* area = new QWidget(card);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(17, 14, 17, 14);
    areaLayout->setSpacing(8);
    m_shownMode = m_session.mode();
    m_editorLabel = new MomentText(editorLabel(m_shownMode), 13, FontWeight::semibold, &AgencyPalette::muted, 1, area);
    areaLayout->addWidget(m_editorLabel);
    m_editor = new AgencyEditor(editorPlaceholder(m_shownMode), 194, AgencyEditor::Style::home, area);
    m_editor->setText(m_session.source());
    connect(m_editor, &AgencyEditor::textChanged, this, [this](const QString& text) { m_session.setSource(text); });
    areaLayout->addWidget(m_editor);
    m_emptyHint = new MomentText(QStringLiteral("先输入或粘贴一段内容"), 12, FontWeight::regular,
                                 &AgencyPalette::danger, 1, area);
    areaLayout->addWidget(m_emptyHint);
    m_signInNote = new MomentText(QStringLiteral("登录后可生成；也可以先写好，手动复制。"), 12, FontWeight::regular,
                                  &AgencyPalette::soft, 1, area);
    areaLayout->addWidget(m_signInNote);
    layout->addWidget(area);

    m_footer = new MomentFooter(m_session, false, card);
    layout->addWidget(m_footer);
    return card;
}

void MomentPageContent::applyGeometry(const MomentPageGeometry& geometry, int width)
{
    const bool columnsMoved =
        !m_placed || geometry.twoColumns != m_geometry.twoColumns || geometry.sideGrid != m_geometry.sideGrid;
    m_geometry = geometry;
    const int side = std::max(0, qRound((width - geometry.contentWidth) / 2));
    m_column->setContentsMargins(side, 32, side, 36);
    m_title->setSize(geometry.titleSize);
    m_signal->setVisible(geometry.wide);
    m_signal->setFixedSize(qRound(geometry.illustrationWidth), 136);
    m_toolbar->setCompact(geometry.compact);
    m_footer->setCompact(geometry.compact);

    m_editorCard->setFixedWidth(qRound(geometry.editorWidth));
    m_side->setFixedWidth(qRound(geometry.twoColumns ? geometry.sideWidth : geometry.contentWidth));
    if (columnsMoved) {
        m_bodyLayout->setDirection(geometry.twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        placeSideCards();
    }
    m_placed = true;
}

void MomentPageContent::placeSideCards()
{
    m_sideLayout->removeWidget(m_voiceCard);
    m_sideLayout->removeWidget(m_draftsCard);
    if (m_guide) {
        m_sideLayout->removeWidget(m_guide);
    }
    if (!m_geometry.twoColumns && m_geometry.sideGrid) {
        m_sideLayout->addWidget(m_voiceCard, 0, 0, Qt::AlignTop);
        m_sideLayout->addWidget(m_draftsCard, 0, 1, Qt::AlignTop);
        if (m_guide) {
            m_sideLayout->addWidget(m_guide, 1, 0, 1, 2);
        }
        m_sideLayout->setColumnStretch(0, 1);
        m_sideLayout->setColumnStretch(1, 1);
    } else {
        m_sideLayout->addWidget(m_voiceCard, 0, 0);
        m_sideLayout->addWidget(m_draftsCard, 1, 0);
        if (m_guide) {
            m_sideLayout->addWidget(m_guide, 2, 0);
        }
        m_sideLayout->setColumnStretch(0, 1);
        m_sideLayout->setColumnStretch(1, 0);
    }
}

void MomentPageContent::setGuideCard(QWidget* card)
{
    m_guide = card;
    if (card != nullptr) {
        card->setParent(m_side);
    }
    placeSideCards();
    stateChanged();
}

void MomentPageContent::sessionChanged()
{
    const MomentEntry entry = m_session.entry();
    m_banner->setVisible(entry == MomentEntry::sample);
    const bool fromChat = entry == MomentEntry::im && m_session.imSourceName().has_value();
    m_chatCard->setVisible(fromChat);
    if (fromChat) {
        m_chatTitle->setText(QStringLiteral("已选消息 · ") + *m_session.imSourceName());
        m_chatSource->setText(m_session.source());
    }
    if (m_session.mode() != m_shownMode) {
        // The placeholder follows the mode; a new editor carries the text and the focus over.
        m_shownMode = m_session.mode();
        m_editorLabel->setText(editorLabel(m_shownMode));
        auto* old = m_editor;
        const bool focused = old->editor()->hasFocus();
        m_editor =
            new AgencyEditor(editorPlaceholder(m_shownMode), 194, AgencyEditor::Style::home, old->parentWidget());
        m_editor->setText(m_session.source());
        connect(m_editor, &AgencyEditor::textChanged, this, [this](const QString& text) { m_session.setSource(text); });
        old->parentWidget()->layout()->replaceWidget(old, m_editor);
        old->hide();
        old->deleteLater();
        if (focused) {
            m_editor->editor()->setFocus();
        }
    }
    if (m_editor->text() != m_session.source()) {
        m_editor->setText(m_session.source());
    }
    m_emptyHint->setVisible(m_session.emptyHint());
    m_signInNote->setVisible(!m_page.state().canGenerate && entry != MomentEntry::sample);
}

void MomentPageContent::stateChanged()
{
    const MomentPageState& state = m_page.state();
    static_cast<VoiceCard*>(m_voiceCard)->setStatus(voiceStatusLine(state.voice));
    if (m_guide) {
        m_guide->setVisible(!state.guideHidden);
    }
    m_signInNote->setVisible(!state.canGenerate && m_session.entry() != MomentEntry::sample);
    rebuildDrafts();
}

void MomentPageContent::rebuildDrafts()
{
    while (QLayoutItem* item = m_draftsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget() != nullptr) {
                    child->widget()->hide();
                    child->widget()->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
    m_draftRows.clear();
    m_deleteButtons.clear();
    m_draftsToggle = nullptr;

    const QList<SavedDraft>& drafts = m_page.state().drafts;
    const bool expanded = m_page.draftsExpanded();
    auto* head = hbox(6);
    auto* glyph =
        new MomentText(QStringLiteral("草稿"), 14, FontWeight::semibold, &AgencyPalette::ink, 1, m_draftsCard);
    glyph->setSingleLine(true);
    head->addWidget(new MomentSymbol(Symbol("doc.text"), 15, &AgencyPalette::muted, m_draftsCard));
    head->addWidget(glyph, 1);
    if (drafts.size() >= 4) {
        auto* toggle = new StyledButton(expanded ? QStringLiteral("收起") : QStringLiteral("查看全部"),
                                        ButtonStyle::agencyGhost, m_draftsCard);
        connect(toggle, &QAbstractButton::clicked, this,
                [this] { m_page.setDraftsExpanded(!m_page.draftsExpanded()); });
        head->addWidget(toggle);
        m_draftsToggle = toggle;
    }
    m_draftsLayout->addLayout(head);

    if (drafts.isEmpty()) {
        auto* empty = hbox(6);
        empty->addWidget(new MomentSymbol(Symbol("doc.text"), 13, &AgencyPalette::soft, m_draftsCard), 0, Qt::AlignTop);
        empty->addWidget(new MomentText(QStringLiteral("保存草稿后，可以在这里继续写。"), 12, FontWeight::regular,
                                        &AgencyPalette::soft, 0, m_draftsCard),
                         1);
        m_draftsLayout->addLayout(empty);
        return;
    }
    // Collapsed, the newest three; saving inserts at the front.
    const QList<SavedDraft> shown = expanded || drafts.size() <= 3 ? drafts : drafts.mid(0, 3);
    for (const SavedDraft& draft : shown) {
        auto* line = hbox(4);
        auto* rowButton = new DraftRow(draft, m_draftsCard);
        connect(rowButton, &QAbstractButton::clicked, this, [this, draft] {
            if (m_page.actions().resumeDraft) {
                m_page.actions().resumeDraft(draft);
            }
        });
        line->addWidget(rowButton, 1);
        m_draftRows.append(rowButton);
        if (expanded) {
            auto* trash = new StyledButton(QString(), ButtonStyle::agencyGhost, m_draftsCard);
            trash->setSymbol(Symbol("trash"));
            trash->setFixedSize(27, 28);
            trash->setAccessibleName(QStringLiteral("删除这份草稿"));
            connect(trash, &QAbstractButton::clicked, this, [this, draft] {
                if (m_page.actions().deleteDraft) {
                    m_page.actions().deleteDraft(draft);
                }
            });
            line->addWidget(trash);
            m_deleteButtons.append(trash);
        }
        m_draftsLayout->addLayout(line);
    }
}

} // namespace wexora
