#include "moment/MomentPage.h"

#include "design/AgencyEditor.h"
#include "design/AgencyGlyph.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "moment/MomentPageContent.h"
#include "moment/MomentResultOverlay.h"
#include "moment/MomentSession.h"
#include "moment/MomentWidgets.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

MomentPageGeometry MomentPageGeometry::forWidth(double width)
{
    MomentPageGeometry g;
    g.titleSize = std::clamp((width + 220) * 0.0345, 35.0, 52.0);
    g.contentWidth = std::max(0.0, std::min(width - 56, 1144.0));
    const double c = g.contentWidth - 20;
    g.twoColumns = c - 230 >= 340;
    if (g.twoColumns) {
        g.sideWidth = c >= 816.5 ? c / 3.55 : 230;
        g.editorWidth = c - g.sideWidth;
    } else {
        g.editorWidth = g.contentWidth;
        g.sideGrid = g.contentWidth > 324;
    }
    g.compact = g.editorWidth < 440;
    g.wide = width + 220 >= 600;
    g.illustrationWidth = std::max(0.0, std::min((width - 56) * 0.43, 420.0));
    return g;
}

QString voiceStatusLine(const VoicePreference& voice)
{
    if (!voice.confirmed) {
        return QStringLiteral("设置你喜欢的语气和边界");
    }
    if (voice.enabled && (!voice.style.isEmpty() || !voice.boundaries.isEmpty())) {
        return QStringLiteral("已保存表达偏好");
    }
    return QStringLiteral("表达偏好已暂停");
}

MomentPage::MomentPage(MomentSession& session, MomentPageActions actions, QWidget* parent)
    : QWidget(parent), m_session(session), m_actions(std::move(actions))
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new MomentPageContent(*this);
    // Never squeezed below its natural height: a page taller than the window scrolls instead.
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_overlay = new MomentResultOverlay(m_session, m_actions, this);
    m_overlay->raise();

    // Ctrl+Return presses the footer's submit button, wherever the focus is on the page.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_session.step() == MomentSession::Step::input) {
                m_content->footer()->submitButton()->click();
            }
        });
    }
    connect(&m_session, &MomentSession::changed, this, &MomentPage::sessionChanged);
    connect(&m_session, &MomentSession::focusTokenChanged, this, &MomentPage::focusEditor);
    relayout();
    sessionChanged();
}

MomentPage::~MomentPage() = default;

void MomentPage::setState(const MomentPageState& state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    m_content->stateChanged();
}

void MomentPage::setGuideCard(QWidget* card)
{
    if (m_guideCard == card) {
        return;
    }
    if (m_guideCard) {
        m_guideCard->deleteLater();
    }
    m_guideCard = card;
    m_content->setGuideCard(card);
}

void MomentPage::setDraftsExpanded(bool expanded)
{
    if (expanded == m_draftsExpanded) {
        return;
    }
    m_draftsExpanded = expanded;
    m_content->stateChanged();
}

void MomentPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MomentPage::relayout()
{
    const int viewportWidth = width() > 0 ? width() : 1;
    m_geometry = MomentPageGeometry::forWidth(viewportWidth);
    m_content->applyGeometry(m_geometry, viewportWidth);
    m_overlay->setGeometry(rect());
}

void MomentPage::sessionChanged()
{
    m_content->sessionChanged();
    const bool showOverlay = m_session.step() != MomentSession::Step::input;
    if (m_overlay->isVisible() != showOverlay) {
        m_overlay->setVisible(showOverlay);
        if (showOverlay) {
            m_overlay->raise();
            m_overlay->setFocus();
        }
    }
}

void MomentPage::focusEditor()
{
    AgencyEditor* editor = m_content->editor();
    editor->setFocused(true);
    // The user comes back to go on writing: the caret goes after what is already there.
    editor->editor()->moveCursor(QTextCursor::End);
    editor->editor()->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(editor);
}

} // namespace wexora
