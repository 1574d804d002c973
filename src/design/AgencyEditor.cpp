#include "design/AgencyEditor.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"

#include <QtCore/QEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {
constexpr double kEditorRadius = 14;

// Qt's own editor draws only text: no frame, no background, no focus rectangle.
void makeBare(QPlainTextEdit* edit)
{
    edit->setFrameShape(QFrame::NoFrame);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->viewport()->setAutoFillBackground(false);
    edit->setAutoFillBackground(false);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    edit->document()->setDocumentMargin(0);
}
} // namespace

AgencyEditor::AgencyEditor(const QString& placeholder, double minHeight, Style style, QWidget* parent)
    : DesignWidget(parent), m_placeholder(placeholder), m_style(style), m_edit(new QPlainTextEdit(this))
{
    makeBare(m_edit);
    // A message or a preference has no use for a tab character: Tab moves on, so the keyboard is never
    // trapped in the editor (a pasted text keeps its tabs).
    m_edit->setTabChangesFocus(true);
    m_edit->setFont(designFont(14));
    m_edit->setMinimumHeight(qCeil(minHeight));
    m_edit->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        update();
        emit textChanged(text());
    });
}

QString AgencyEditor::text() const
{
    return m_edit->toPlainText();
}

void AgencyEditor::setText(const QString& text)
{
    if (text != m_edit->toPlainText())
        m_edit->setPlainText(text);
}

void AgencyEditor::setFocused(bool focused)
{
    if (focused)
        m_edit->setFocus(Qt::OtherFocusReason);
    else
        m_edit->clearFocus();
}

QColor AgencyEditor::hoverGrey(const AgencyPalette& palette)
{
    const int level = palette.isDark ? 74 : 208;
    return QColor(level, level, level);
}

QColor AgencyEditor::borderColor(Style style, bool focused, bool hovering, const AgencyPalette& palette)
{
    if (style == Style::home)
        return Qt::transparent;
    if (focused)
        return palette.ink;
    return hovering ? hoverGrey(palette) : palette.stroke;
}

bool AgencyEditor::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_hovering = event->type() == QEvent::Enter;
        update();
    }
    return DesignWidget::event(event);
}

bool AgencyEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A composition changes no text, so textChanged never repaints for it: the placeholder must go (and come
    // back) with the input method's preedit.
    if (watched == m_edit && event->type() == QEvent::InputMethod) {
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        update();
    }
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (focused != m_focused) {
            m_focused = focused;
            update();
            emit focusedChanged(focused);
        }
    }
    return DesignWidget::eventFilter(watched, event);
}

void AgencyEditor::paintEvent(QPaintEvent*)
{
    const auto& env = environment();
    const auto& p = env.palette;
    if (m_edit->palette().color(QPalette::Text) != p.ink) {
        QPalette native = m_edit->palette();
        native.setColor(QPalette::Text, p.ink);
        native.setColor(QPalette::Highlight, p.ink);
        native.setColor(QPalette::HighlightedText, p.canvas);
        m_edit->setPalette(native);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    fillContinuous(painter, box, kEditorRadius, m_style == Style::home ? p.surface : p.editor);
    if (m_edit->toPlainText().isEmpty() && !m_composing) {
        painter.setFont(designFont(14));
        painter.setPen(p.soft);
        painter.drawText(box.adjusted(14, 12, -14, -12), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         m_placeholder);
    }
    strokeInside(painter, box, kEditorRadius, borderColor(m_style, m_focused, m_hovering, p));
}

} // namespace wexora
