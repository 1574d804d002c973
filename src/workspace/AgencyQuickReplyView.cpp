#include "workspace/AgencyQuickReplyView.h"

#include "design/AgencyChip.h"
#include "design/AgencyEditor.h"
#include "design/AgencyLogo.h"
#include "design/AgencyNotice.h"
#include "design/AgencyThemed.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencyQuickReplyController.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// A 1-point line in the palette's stroke.
class Hairline final : public DesignWidget {
public:
    explicit Hairline(QWidget* parent = nullptr) : DesignWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), environment().palette.stroke); }
};

// The read-only card of the selected message.
class MessageCard final : public DesignWidget {
public:
    explicit MessageCard(QWidget* parent = nullptr) : DesignWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& palette = environment().palette;
        painter.setPen(QPen(palette.stroke, 1));
        painter.setBrush(palette.inset);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The header's close square.
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("关闭快速回复"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor muted = palette().color(QPalette::PlaceholderText);
        SymbolPainter::paint(painter, rect(), Symbol("xmark"), 12, muted);
    }
};

} // namespace

AgencyQuickReplyView::AgencyQuickReplyView(AgencyQuickReplyController& controller, QWidget* parent)
    : DesignWidget(parent), m_controller(controller)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // The content is laid out at its own height and cut off at the card's bottom when it is taller.
    m_content = new QWidget(this);
    auto* root = new QVBoxLayout(m_content);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 12, 18, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(new AgencyLogo(25, header));
    headerRow->addWidget(
        new AgencyLabel(QStringLiteral("Wexora · 此刻"), 13, FontWeight::semibold, AgencyLabel::Tone::ink, header));
    m_source = new AgencyLabel(QString(), 12, FontWeight::regular, AgencyLabel::Tone::soft, header);
    m_source->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    headerRow->addWidget(m_source, 1);
    auto* close = new CloseButton(header);
    connect(close, &QAbstractButton::clicked, this, [this] { m_controller.close(true); });
    headerRow->addWidget(close);
    root->addWidget(header);
    root->addWidget(new Hairline(this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(23, 20, 23, 20);
    body->setSpacing(14);
    auto* title = new AgencyLabel(QStringLiteral("回复这条消息"), 23, FontWeight::bold, AgencyLabel::Tone::ink, this);
    title->setLetterSpacing(-0.7);
    body->addWidget(title);
    body->addWidget(new AgencyLabel(QStringLiteral("检查并修改下方草稿，再决定怎么回。"), 13, FontWeight::regular,
                                    AgencyLabel::Tone::muted, this));

    auto* card = new MessageCard(this);
    // The card keeps its height; what does not fit in the panel is cut off at the bottom.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(13, 11, 13, 11);
    cardColumn->setSpacing(5);
    auto* cardHead = new QHBoxLayout;
    cardHead->addWidget(
        new AgencyLabel(QStringLiteral("你选中的消息"), 11, FontWeight::semibold, AgencyLabel::Tone::soft, card));
    cardHead->addStretch(1);
    cardHead->addWidget(
        new AgencyLabel(QStringLiteral("只读取这一条"), 11, FontWeight::semibold, AgencyLabel::Tone::soft, card));
    cardColumn->addLayout(cardHead);
    auto* scroll = new QScrollArea(card);
    m_messageScroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(96);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_message = new AgencyLabel(QString(), 14, FontWeight::regular, AgencyLabel::Tone::ink);
    m_message->setWrapping(true);
    scroll->setWidget(m_message);
    cardColumn->addWidget(scroll);
    body->addWidget(card);

    auto* directions = new QHBoxLayout;
    directions->setSpacing(8);
    m_clarify = new AgencyChip(QStringLiteral("先澄清范围"), true, std::nullopt, this);
    m_boundary = new AgencyChip(QStringLiteral("明确边界"), false, std::nullopt, this);
    connect(m_clarify, &QAbstractButton::clicked, this,
            [this] { m_controller.selectDirection(QuickDirection::clarify); });
    connect(m_boundary, &QAbstractButton::clicked, this,
            [this] { m_controller.selectDirection(QuickDirection::boundary); });
    directions->addWidget(m_clarify);
    directions->addWidget(m_boundary);
    directions->addStretch(1);
    body->addLayout(directions);

    body->addWidget(
        new AgencyLabel(QStringLiteral("回复草稿"), 12, FontWeight::semibold, AgencyLabel::Tone::muted, this));
    m_editor = new AgencyEditor(QStringLiteral("也可以在这里手写你的回复"), 110, AgencyEditor::Style::textarea, this);
    m_editor->setFixedHeight(110);
    connect(m_editor, &AgencyEditor::textChanged, this, [this](const QString& text) { m_controller.setDraft(text); });
    body->addWidget(m_editor);

    m_status = new QVBoxLayout;
    m_status->setSpacing(8);
    body->addLayout(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_primary = new StyledButton(QStringLiteral("放入输入框"), ButtonStyle::agencyPrimary, this);
    m_secondary = new StyledButton(QStringLiteral("复制回复"), ButtonStyle::agencySecondary, this);
    m_secondary->setAccessibleName(QStringLiteral("复制回复"));
    auto* later = new StyledButton(QStringLiteral("先放一放"), ButtonStyle::agencyGhost, this);
    later->setAccessibleName(QStringLiteral("先放一放，关闭快速回复"));
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (m_controller.canPutBack())
            m_controller.putBackDraft();
        else
            m_controller.copyDraft();
    });
    connect(m_secondary, &QAbstractButton::clicked, this, [this] { m_controller.copyDraft(); });
    connect(later, &QAbstractButton::clicked, this, [this] { m_controller.close(true); });
    buttons->addWidget(m_primary);
    buttons->addWidget(m_secondary);
    buttons->addStretch(1);
    buttons->addWidget(later);
    body->addLayout(buttons);

    body->addStretch(1);
    body->addWidget(new Hairline(this));
    body->addSpacing(9 - body->spacing());
    auto* link = new StyledButton(QStringLiteral("在「此刻」继续"), ButtonStyle::agencyGhost, this);
    link->setSymbol(Symbol("eye"));
    link->setAccessibleName(QStringLiteral("在「此刻」继续"));
    connect(link, &QAbstractButton::clicked, this, [this] { m_controller.continueInMoment(); });
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    body->addLayout(linkRow);
    m_footer = new AgencyLabel(QString(), 12, FontWeight::regular, AgencyLabel::Tone::muted, this);
    m_footer->setSymbol(Symbol("lock"));
    body->addWidget(m_footer);
    root->addLayout(body, 1);

    connect(&m_controller, &AgencyQuickReplyController::changed, this, &AgencyQuickReplyView::refresh);
    refresh();
}

void AgencyQuickReplyView::refresh()
{
    m_source->setText(m_controller.sourceLabel() + QStringLiteral(" · ") + m_controller.conversationTitle());
    m_message->setText(m_controller.original());
    // The message area grows with the message up to 96 points, then scrolls.
    const int textWidth = kWidth - 2 * 23 - 2 * 13;
    m_messageScroll->setFixedHeight(qMin(96, m_message->heightForWidth(textWidth) + 6));
    m_clarify->setSelected(m_controller.direction() == QuickDirection::clarify);
    m_boundary->setSelected(m_controller.direction() == QuickDirection::boundary);
    if (m_editor->text() != m_controller.draft())
        m_editor->setText(m_controller.draft());
    const bool blank = m_controller.draft().trimmed().isEmpty();
    const bool putBack = m_controller.canPutBack();
    m_primary->setText(putBack ? QStringLiteral("放入输入框") : QStringLiteral("复制回复"));
    m_primary->setAccessibleName(m_primary->text());
    m_primary->setEnabled(!blank);
    m_secondary->setVisible(putBack);
    m_footer->setText(putBack ? QStringLiteral("由你确认发送或保存。放入后请在原会话检查，再自行发送。")
                              : QStringLiteral("这个平台暂不支持可靠回填，提供复制。由你确认发送或保存。"));
    rebuildStatus();
    QLayout* layout = m_content->layout();
    const int natural =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : layout->totalMinimumSize().height();
    m_content->setGeometry(0, 0, kWidth, qMax(kHeight, natural));
}

void AgencyQuickReplyView::rebuildStatus()
{
    while (QLayoutItem* item = m_status->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const MomentLoadState& state = m_controller.state();
    if (state.isLoading()) {
        auto* row =
            new AgencyLabel(QStringLiteral("正在生成草稿…"), 13, FontWeight::regular, AgencyLabel::Tone::soft, this);
        row->setSymbol(Symbol("clock"));
        m_status->addWidget(row);
    } else if (state.isFailed()) {
        m_status->addWidget(new AgencyNotice(
            state.message, AgencyNotice::Tone::warning, QStringLiteral("重试"),
            [this] {
                if (m_controller.service)
                    m_controller.generate(m_controller.direction());
            },
            this));
    }
    if (m_controller.notice())
        m_status->addWidget(new AgencyNotice(*m_controller.notice(), AgencyNotice::Tone::warning, {}, nullptr, this));
    if (m_controller.needsLogin()) {
        m_status->addWidget(new AgencyNotice(
            QStringLiteral("登录后可以生成草稿，也可以先在这里手写回复。"), AgencyNotice::Tone::info,
            QStringLiteral("注册或登录"), [this] { m_controller.onLoginRequired(); }, this));
    }
}

void AgencyQuickReplyView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& palette = environment().palette;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
    painter.fillPath(outline, palette.surface);
    QColor stroke = palette.stroke;
    stroke.setAlphaF(stroke.alphaF() * 0.8);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(outline);
}

void AgencyQuickReplyView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_controller.close(true);
        return;
    }
    DesignWidget::keyPressEvent(event);
}

AgencyQuickPanel::AgencyQuickPanel(AgencyQuickReplyController& controller, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_controller(controller)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("quickReplyPanel"));
    setFixedSize(AgencyQuickReplyView::kWidth, AgencyQuickReplyView::kHeight);
    m_view = new AgencyQuickReplyView(controller);
    m_themed = new AgencyThemed(controller.appearance(), m_view, this);
    m_themed->setGeometry(rect());
    connect(&controller, &AgencyQuickReplyController::appearanceChanged, this,
            [this](AgencyAppearance appearance) { m_themed->setAppearance(appearance); });
}

QPoint AgencyQuickPanel::origin(const QRect& visibleArea)
{
    if (visibleArea.isEmpty())
        return QPoint(100, 100);
    return QPoint(visibleArea.x() + (visibleArea.width() - AgencyQuickReplyView::kWidth) / 2,
                  visibleArea.y() + (visibleArea.height() - AgencyQuickReplyView::kHeight) / 2);
}

void AgencyQuickPanel::present()
{
    m_view->refresh();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    move(origin(screen != nullptr ? screen->availableGeometry() : QRect()));
    show();
    raise();
    // Keys reach only the active window here, so the panel is activated; closing gives the chat client back.
    activateWindow();
    m_view->editor()->editor()->setFocus();
}

void AgencyQuickPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onEscape)
            onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace wexora
